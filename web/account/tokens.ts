// Where the two tokens of a sign-in live: the desktop's keyring through the shell,
// or this page's memory when the keyring cannot be used or must not be given them.

export interface StoredTokens {
  refresh?: string;
  token?: string;
}

export interface TokenStore {
  /** This page's own tokens for the id when it keeps some in memory, else, when `keyring` allows, the keyring's. */
  read(deviceId: string, keyring?: boolean): Promise<StoredTokens>;
  /**
   * Keeps the tokens; tokens with neither field remove the entry. Only in memory unless
   * `keyring`. True when the keyring now holds exactly these tokens (nothing, for an empty entry).
   */
  write(deviceId: string, tokens: StoredTokens, keyring?: boolean): Promise<boolean>;
  /** Removes what the keyring holds for the id, leaving this page's memory as it is; true once it holds nothing. */
  discard(deviceId: string): Promise<boolean>;
  /** False once the tokens had to stay in memory: they last until the player closes. */
  lasting(): boolean;
}

export const onlyTexts = (t: StoredTokens): StoredTokens => ({
  ...(typeof t.refresh === 'string' ? { refresh: t.refresh } : {}),
  ...(typeof t.token === 'string' ? { token: t.token } : {}),
});

export const noTokens = (t: StoredTokens): boolean => t.refresh === undefined && t.token === undefined;

/** The keyring's three operations for one device id; each may reject. */
export interface Keyring {
  read(deviceId: string): Promise<unknown>;
  write(deviceId: string, tokens: StoredTokens): Promise<void>;
  remove(deviceId: string): Promise<void>;
}

/**
 * Tokens in a keyring, or in memory from the first failure on. `refused` tells a failure
 * that concerns only that id (the keyring stays in use for others) from one of the keyring.
 */
function keyringStore(keyring: Keyring | null, refused: (e: unknown) => boolean = () => false): TokenStore {
  const memory = new Map<string, StoredTokens>();
  let usable = keyring !== null;
  const failed = (e: unknown) => {
    if (!refused(e)) usable = false;
  };
  const remember = (deviceId: string, tokens: StoredTokens) => {
    if (noTokens(tokens)) memory.delete(deviceId);
    else memory.set(deviceId, tokens);
  };
  // Each operation on the keyring: true once it went through; a failure is noted.
  const attempt = async (op: () => Promise<void>): Promise<boolean> => {
    if (!usable) return false;
    try {
      await op();
      return true;
    } catch (e) {
      failed(e);
      return false;
    }
  };
  return {
    async read(deviceId, fromKeyring = true) {
      const own = memory.get(deviceId);
      if (own) return { ...own };
      if (!fromKeyring || !keyring || !usable) return {};
      try {
        const found = await keyring.read(deviceId);
        return found && typeof found === 'object' ? onlyTexts(found as StoredTokens) : {};
      } catch (e) {
        failed(e);
        return {};
      }
    },
    async write(deviceId, tokens, toKeyring = true) {
      const kept = onlyTexts(tokens);
      const done =
        toKeyring &&
        keyring !== null &&
        (await attempt(() => (noTokens(kept) ? keyring.remove(deviceId) : keyring.write(deviceId, kept))));
      if (done) memory.delete(deviceId);
      else remember(deviceId, kept);
      return done;
    },
    discard: (deviceId) => (keyring ? attempt(() => keyring.remove(deviceId)) : Promise.resolve(true)),
    lasting: () => usable && memory.size === 0,
  };
}

/** A keyring kept in a map, for a page without a shell and for tests. */
export function mapKeyring(items = new Map<string, StoredTokens>()): Keyring & { items: Map<string, StoredTokens> } {
  return {
    items,
    read: async (id) => items.get(id) ?? null,
    write: async (id, tokens) => void items.set(id, { ...tokens }),
    remove: async (id) => void items.delete(id),
  };
}

/** Tokens in a map that lasts as a keyring would, or, not `lasting`, in memory only. */
export function memoryTokenStore(lasting = true): TokenStore {
  return keyringStore(lasting ? mapKeyring() : null);
}

/** The shell's application commands for the keyring entry of one device id. */
export const credentialCommands = {
  read: 'credentials_read',
  write: 'credentials_write',
  remove: 'credentials_delete',
} as const;

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

/** The shell refused the arguments themselves (an id or a token it will not keep), not the keyring. */
const refusedArguments = (e: unknown) => typeof e === 'string' && e.startsWith('invalid args');

/**
 * The keyring through the shell. A keyring that cannot be used (no bus, no provider, a
 * locked or missing collection, a time limit) keeps every sign-in in memory from then
 * on; an entry the shell will not take stays in memory on its own.
 */
export function shellTokenStore(invoke: Invoke): TokenStore {
  return keyringStore(
    {
      read: (deviceId) => invoke(credentialCommands.read, { deviceId }),
      write: async (deviceId, tokens) => void (await invoke(credentialCommands.write, { deviceId, ...tokens })),
      remove: async (deviceId) => void (await invoke(credentialCommands.remove, { deviceId })),
    },
    refusedArguments,
  );
}
