// Types of the account service's stand-in, for the tests written in TypeScript.
export interface StandInItem {
  id: string | number;
  title: string;
  composer?: string;
  arranger?: string;
  instruments?: string;
  file?: string;
  bytes?: Uint8Array;
}

export interface StandInRequest {
  path: string;
  body: Record<string, unknown>;
  contentType: string | null;
  origin: string | null;
  cookie: string | null;
}

export interface StandInSwitch {
  endpoint: string;
  status?: number;
  delayMs?: number;
  notJson?: boolean;
  times?: number;
}

export interface StandInOptions {
  allowOrigin?: string;
  catalog?: StandInItem[];
  pageSize?: number;
  start?: Record<string, unknown>;
  tokenSeconds?: number;
  email?: string;
  available?: boolean;
  now?: () => number;
}

export interface StandIn {
  origin: string;
  requests: StandInRequest[];
  control(name: 'switch', body: StandInSwitch): unknown;
  control(name: 'poll', body: { outcome: 'approve' | 'deny' | 'expire' }): unknown;
  control(name: 'library', body: { available: boolean }): unknown;
  control(name: 'clear' | 'expire' | 'requests' | 'tokens', body?: Record<string, never>): unknown;
  stop(): Promise<void>;
  close(): Promise<void>;
}

export const endpoints: readonly string[];
export function startStandIn(options?: StandInOptions): Promise<StandIn>;
