// Requests to the account service: device sign-in, access tokens and sign-out.

import { accountHost, accountServiceOrigin } from './host';
import { readAccountRecord, resetAccountRecord, storeAnswerTokens, storedSignIn } from './record';

/** A request whose answer has not begun by then fails, as one that cannot be made does. */
export const requestTimeLimitMs = 10_000;

/**
 * One POST with a JSON body sent as plain text, which needs no preflight; rejects only
 * when no answer comes in time. The body of an answer that has begun may take longer.
 */
export async function accountPost(path: string, request: Record<string, unknown>): Promise<Response> {
  const host = accountHost();
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(new Error('the service did not answer in time')), requestTimeLimitMs);
  try {
    return await host.fetch(accountServiceOrigin() + path, {
      method: 'POST',
      headers: { 'Content-Type': 'text/plain;charset=UTF-8' },
      body: JSON.stringify(request),
      credentials: host.inShell ? 'omit' : 'same-origin',
      signal: abort.signal,
    });
  } finally {
    clearTimeout(timer);
  }
}

/** The answer's JSON object; anything else, or no JSON at all, reads as the empty object. */
export async function answerObject(response: Response): Promise<Record<string, unknown>> {
  try {
    const value: unknown = JSON.parse(await response.text());
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

export interface AccountInfo {
  signedIn: boolean;
  email?: string;
  /** False when the sign-in is kept in memory only and ends with the player. */
  lasting: boolean;
}

/** The account info the stored record gives at once, before the keyring or the service answers. */
export function storedAccountInfo(): AccountInfo {
  return { ...storedSignIn(), lasting: accountHost().tokens.lasting() };
}

export async function accountInfo(): Promise<AccountInfo> {
  const record = await readAccountRecord();
  return {
    signedIn: record.refresh !== undefined,
    ...(record.email !== undefined ? { email: record.email } : {}),
    lasting: accountHost().tokens.lasting(),
  };
}

export interface DevicePairing {
  userCode: string;
  deviceCode: string;
  verifyUrl: string;
  interval: number;
  expiresIn: number;
}

export const defaultPollSeconds = 3;
export const defaultPairingSeconds = 600;
/**
 * The poll interval kept within these: a service's sub-second interval would flood it,
 * and one past the default pairing's lifetime could never collect an approval in time
 * (and past about 24 days would overflow the timer and poll back to back).
 */
export const minPollSeconds = 1;
export const maxPollSeconds = defaultPairingSeconds;

/** A positive number given as a number or as its text; 0, absent or anything else takes the default. */
function secondsOr(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

const pollSeconds = (value: unknown): number =>
  Math.min(maxPollSeconds, Math.max(minPollSeconds, secondsOr(value, defaultPollSeconds)));

export function deviceName(): string {
  return `Brevino (${accountHost().platform})`;
}

export async function startDeviceSignIn(): Promise<DevicePairing> {
  const record = await readAccountRecord();
  const platform = accountHost().platform;
  const response = await accountPost('/api/app/device/start', { device_id: record.deviceId, platform, name: deviceName() });
  const a = await answerObject(response);
  if (!response.ok || typeof a.user_code !== 'string' || typeof a.device_code !== 'string' || typeof a.verify_url !== 'string') {
    throw new Error('the service gave no sign-in code');
  }
  void accountHost().openExternal(a.verify_url);
  return {
    userCode: a.user_code,
    deviceCode: a.device_code,
    verifyUrl: a.verify_url,
    interval: pollSeconds(a.interval),
    expiresIn: secondsOr(a.expires_in, defaultPairingSeconds),
  };
}

export type PollOutcome = 'approved' | 'expired' | 'denied' | 'pending';

export async function pollDeviceSignIn(deviceCode: string): Promise<PollOutcome> {
  const response = await accountPost('/api/app/device/poll', { device_code: deviceCode });
  if (!response.ok) return 'expired';
  const a = await answerObject(response);
  if (a.status === 'approved' && typeof a.refresh_token === 'string') {
    await storeAnswerTokens(a, a.refresh_token);
    return 'approved';
  }
  if (a.status === 'expired' || a.status === 'denied') return a.status;
  return 'pending';
}

/** A stored token is used until this many seconds before its expiry. */
export const tokenMarginSeconds = 60;

/** An access token, or nothing when not signed in (or when the service refused the device); rejects when none can be had. */
export async function getAccessToken(force = false): Promise<string | undefined> {
  const record = await readAccountRecord();
  if (record.refresh === undefined) return undefined;
  const nowSeconds = accountHost().now() / 1000;
  if (!force && record.token !== undefined && (record.expires ?? 0) > nowSeconds + tokenMarginSeconds) return record.token;
  const response = await accountPost('/api/app/refresh', { refresh_token: record.refresh, device_id: record.deviceId });
  if (response.status === 401) {
    await resetAccountRecord(record);
    return undefined;
  }
  const a = await answerObject(response);
  if (!response.ok || typeof a.token !== 'string') throw new Error(`the service gave no token (${response.status})`);
  await storeAnswerTokens(a);
  return a.token;
}

/** Signed out at once, whatever the service says afterwards. */
export async function accountLogout(): Promise<void> {
  try {
    const record = await readAccountRecord();
    await resetAccountRecord(record);
    if (record.refresh !== undefined) await accountPost('/api/app/logout', { refresh_token: record.refresh });
  } catch {
    // Offline or refused: the device is signed out all the same.
  }
}
