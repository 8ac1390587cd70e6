// Where the two tokens of a sign-in live: the desktop's keyring through the shell,
// or this page's memory when there is no usable keyring.

export interface StoredTokens {
  refresh?: string;
  token?: string;
}

export interface TokenStore {
  read(deviceId: string): Promise<StoredTokens>;
  /** Tokens with neither field remove the entry. */
  write(deviceId: string, tokens: StoredTokens): Promise<void>;
  /** False once the tokens had to stay in memory: they last until the player closes. */
  lasting(): boolean;
}

const onlyTexts = (t: StoredTokens): StoredTokens => ({
  ...(typeof t.refresh === 'string' ? { refresh: t.refresh } : {}),
  ...(typeof t.token === 'string' ? { token: t.token } : {}),
});

const isEmpty = (t: StoredTokens) => t.refresh === undefined && t.token === undefined;

export function memoryTokenStore(lasting = true): TokenStore {
  const entries = new Map<string, StoredTokens>();
  return {
    read: async (id) => ({ ...entries.get(id) }),
    write: async (id, tokens) => {
      const kept = onlyTexts(tokens);
      if (isEmpty(kept)) entries.delete(id);
      else entries.set(id, kept);
    },
    lasting: () => lasting,
  };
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
  const memory = new Map<string, StoredTokens>();
  let usable = true;
  const failed = (e: unknown) => {
    if (!refusedArguments(e)) usable = false;
  };
  const remember = (deviceId: string, tokens: StoredTokens) => {
    if (isEmpty(tokens)) memory.delete(deviceId);
    else memory.set(deviceId, tokens);
  };
  return {
    async read(deviceId) {
      if (usable) {
        try {
          const found = await invoke(credentialCommands.read, { deviceId });
          if (found && typeof found === 'object') return onlyTexts(found as StoredTokens);
        } catch (e) {
          failed(e);
        }
      }
      return { ...memory.get(deviceId) };
    },
    async write(deviceId, tokens) {
      const kept = onlyTexts(tokens);
      if (usable) {
        try {
          if (isEmpty(kept)) await invoke(credentialCommands.remove, { deviceId });
          else await invoke(credentialCommands.write, { deviceId, ...kept });
          memory.delete(deviceId);
          return;
        } catch (e) {
          failed(e);
        }
      }
      remember(deviceId, kept);
    },
    lasting: () => usable && memory.size === 0,
  };
}
