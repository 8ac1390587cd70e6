// A desktop for the account record's tests: local storage and a keyring that outlast
// the page, reached through the shell's credential commands as the page reaches them.
// Each start is a new page: a new host, a new token store, nothing kept in memory.

import { credentialCommands, setAccountHost, shellTokenStore, type StoredTokens } from '../account';
import { MapStorage } from './account-service';

export type KeyringCommand = 'read' | 'write' | 'delete';

export interface Desktop {
  storage: MapStorage;
  /** Device id → the item's tokens. */
  items: Map<string, StoredTokens>;
  /** Every credential command sent, as "read id", "write id", "delete id". */
  sent: string[];
  /** Commands the keyring fails; a failed delete may have happened all the same when `actsOnFailure`. */
  failing: Set<KeyringCommand>;
  actsOnFailure: boolean;
  /** A new page on this desktop; without local storage when `storage` is "none" or "refusing". */
  start(options?: { storage?: 'usable' | 'none' | 'refusing' }): void;
}

/** A storage that refuses every read and write, as a profile without local storage does. */
class RefusingStorage extends MapStorage {
  override getItem(): string | null {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  }
  override setItem(): void {
    throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
  }
}

const shellAccepts = (id: unknown) => typeof id === 'string' && /^[\x21-\x7e]{8,128}$/.test(id);

export function desktop(): Desktop {
  const d: Desktop = {
    storage: new MapStorage(),
    items: new Map(),
    sent: [],
    failing: new Set(),
    actsOnFailure: false,
    start({ storage = 'usable' } = {}) {
      const invoke = async (command: string, args: Record<string, unknown>) => {
        const { deviceId, ...tokens } = args as unknown as { deviceId: string } & StoredTokens;
        if (!shellAccepts(deviceId)) throw 'invalid args `deviceId`: expected 8 to 128 printable characters';
        const name: KeyringCommand =
          command === credentialCommands.read ? 'read' : command === credentialCommands.write ? 'write' : 'delete';
        d.sent.push(`${name} ${deviceId}`);
        const act = () => {
          if (name === 'write') d.items.set(deviceId, tokens);
          if (name === 'delete') d.items.delete(deviceId);
        };
        if (d.failing.has(name)) {
          if (d.actsOnFailure) act();
          throw 'Operation was cancelled';
        }
        act();
        return name === 'read' ? (d.items.get(deviceId) ?? null) : null;
      };
      const local = storage === 'usable' ? d.storage : storage === 'refusing' ? new RefusingStorage() : undefined;
      setAccountHost({
        inShell: true,
        serviceOrigin: () => 'https://account.example.org',
        platform: 'linux',
        fetch: async () => new Response('{}', { status: 200 }),
        storage: () => local,
        tokens: shellTokenStore(invoke),
      });
    },
  };
  return d;
}
