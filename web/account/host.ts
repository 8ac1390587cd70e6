// What the account client needs from where the page runs. The views install the
// page's own host once; tests install fakes.

import { memoryTokenStore, type TokenStore } from './tokens';

export type PlatformName = 'android' | 'ios' | 'windows' | 'macos' | 'linux';

export interface AccountHost {
  /** In the shell: tokens go with the requests; in a browser the site's cookies decide. */
  inShell: boolean;
  /** The service origin from the shell's configuration, without a trailing "/". */
  serviceOrigin(): string;
  platform: PlatformName;
  openExternal(url: string): Promise<void>;
  tokens: TokenStore;
  fetch(url: string, init: RequestInit): Promise<Response>;
  /** May throw or give nothing where the page has no storage. */
  storage(): Storage | undefined;
  /** Milliseconds since the epoch. */
  now(): number;
  randomBytes(count: number): Uint8Array;
}

/** The name the service is told for where the player runs. */
export function platformName(flags: { isAndroid: boolean; isIOS: boolean }, userAgent: string): PlatformName {
  if (flags.isAndroid) return 'android';
  if (flags.isIOS) return 'ios';
  if (userAgent.includes('Windows')) return 'windows';
  if (userAgent.includes('Mac')) return 'macos';
  return 'linux';
}

function defaultHost(): AccountHost {
  return {
    inShell: false,
    serviceOrigin: () => '',
    platform: 'linux',
    openExternal: async () => undefined,
    tokens: memoryTokenStore(),
    fetch: (url, init) => fetch(url, init),
    storage: () => (typeof localStorage === 'undefined' ? undefined : localStorage),
    now: () => Date.now(),
    randomBytes: (count) => crypto.getRandomValues(new Uint8Array(count)),
  };
}

let current: AccountHost = defaultHost();

export function accountHost(): AccountHost {
  return current;
}

/** Puts the given parts over the default host. */
export function setAccountHost(parts: Partial<AccountHost>): void {
  current = { ...defaultHost(), ...parts };
}

/** Where requests go: the configured origin in the shell; in a browser none, so they stay on the page's origin. */
export function accountServiceOrigin(): string {
  return current.inShell ? current.serviceOrigin() : '';
}
