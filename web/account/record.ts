// The sign-in state of this device: "brevino.account" in local storage holds the
// device id, the expiry and the e-mail; the two tokens live in the token store.

import { accountHost } from './host';

export const ACCOUNT_STORAGE_KEY = 'brevino.account';

export interface AccountRecord {
  deviceId: string;
  refresh?: string;
  token?: string;
  expires?: number;
  email?: string;
}

/** Shorter stored ids are not this installation's: the record is made anew. */
export const minDeviceIdLength = 8;

function readStored(): Record<string, unknown> {
  try {
    const text = accountHost().storage()?.getItem(ACCOUNT_STORAGE_KEY);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

/** 32 lower-case hexadecimal digits from the cryptographic random source. */
export function newDeviceId(): string {
  return Array.from(accountHost().randomBytes(16), (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function saveAccountRecord(record: AccountRecord): Promise<void> {
  const { deviceId, expires, email, refresh, token } = record;
  try {
    accountHost().storage()?.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify({ deviceId, expires, email }));
  } catch {
    // A full or missing storage keeps nothing; the next read makes a new record.
  }
  try {
    await accountHost().tokens.write(deviceId, { refresh, token });
  } catch {
    // The store keeps them in memory itself; nothing more can be done here.
  }
}

export async function readAccountRecord(): Promise<AccountRecord> {
  const stored = readStored();
  const id = stored.deviceId;
  if (typeof id === 'string' && id.length >= minDeviceIdLength) {
    const tokens = await accountHost().tokens.read(id);
    return {
      deviceId: id,
      ...(stored.expires !== undefined ? { expires: stored.expires as number } : {}),
      ...(stored.email !== undefined ? { email: stored.email as string } : {}),
      ...tokens,
    };
  }
  // The tokens of a record that is not kept go with it.
  if (typeof id === 'string' && id !== '') await accountHost().tokens.write(id, {});
  const fresh: AccountRecord = { deviceId: newDeviceId() };
  await saveAccountRecord(fresh);
  return fresh;
}

/** Signed out: only the device id stays. */
export async function resetAccountRecord(record: AccountRecord): Promise<void> {
  await saveAccountRecord({ deviceId: record.deviceId });
}

/** Keeps what an approved poll or a refresh brought; fields of another type change nothing. */
export async function storeAnswerTokens(answer: Record<string, unknown>, refresh?: string): Promise<AccountRecord> {
  const record = await readAccountRecord();
  if (refresh !== undefined) record.refresh = refresh;
  if (typeof answer.token === 'string') record.token = answer.token;
  if (typeof answer.expires === 'number') record.expires = answer.expires;
  if (typeof answer.email === 'string') record.email = answer.email;
  await saveAccountRecord(record);
  return record;
}
