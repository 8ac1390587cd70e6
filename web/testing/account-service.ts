// The account client against the service's stand-in: a host with a stepped clock,
// a storage of its own and tokens in memory.

import { memoryTokenStore, setAccountHost, type TokenStore } from '../account';
import { startStandIn, type StandIn, type StandInOptions } from '../../tests/e2e/account/stand-in.mjs';

/** A Storage kept in a map. */
export class MapStorage implements Storage {
  private readonly entries = new Map<string, string>();
  get length() {
    return this.entries.size;
  }
  clear() {
    this.entries.clear();
  }
  getItem(key: string) {
    return this.entries.get(key) ?? null;
  }
  key(index: number) {
    return [...this.entries.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.entries.delete(key);
  }
  setItem(key: string, value: string) {
    this.entries.set(key, String(value));
  }
}

export interface AccountRig {
  service: StandIn;
  storage: MapStorage;
  tokens: TokenStore;
  opened: string[];
  /** Seconds since the epoch on the client's clock. */
  clock: { seconds: number };
  /** The paths the service was asked, in order. */
  paths(): string[];
  stop(): Promise<void>;
}

export async function accountRig(options: StandInOptions & { inShell?: boolean; tokens?: TokenStore } = {}): Promise<AccountRig> {
  const clock = { seconds: 1_800_000_000 };
  const service = await startStandIn({ now: () => clock.seconds, ...options });
  const storage = new MapStorage();
  const tokens = options.tokens ?? memoryTokenStore();
  const opened: string[] = [];
  setAccountHost({
    inShell: options.inShell ?? true,
    serviceOrigin: () => service.origin,
    platform: 'linux',
    openExternal: async (url) => {
      opened.push(url);
    },
    tokens,
    fetch: (url, init) => fetch(url, init),
    storage: () => storage,
    now: () => clock.seconds * 1000,
  });
  return {
    service, storage, tokens, opened, clock,
    paths: () => service.requests.map((r) => r.path),
    stop: async () => {
      setAccountHost({});
      await service.close();
    },
  };
}
