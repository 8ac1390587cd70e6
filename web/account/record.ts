// The sign-in state of this device: "brevino.account" in local storage holds the
// device id, the expiry, the e-mail and what the keyring holds for the id; the two
// tokens live in the token store.

import { accountHost } from './host';
import { noTokens, onlyTexts } from './tokens';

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
/** The longest id the shell keeps a keyring item under. */
export const maxDeviceIdLength = 128;

/** An id the shell keeps a keyring item under: 8 to 128 printable ASCII characters, no spaces. */
export function acceptedDeviceId(id: unknown): id is string {
  return typeof id === 'string' && id.length >= minDeviceIdLength && id.length <= maxDeviceIdLength && /^[\x21-\x7e]+$/.test(id);
}

/**
 * What the keyring holds for the stored id, in the stored field `keyring`: "kept", the
 * tokens of this record's sign-in (also a record stored before the field existed);
 * "none", nothing; "stale", what a sign-out could not remove, which goes before anything
 * is read.
 */
type KeyringState = 'kept' | 'none' | 'stale';

function keyringStateOf(fields: Record<string, unknown>): KeyringState {
  const v = fields.keyring;
  if (v === undefined || v === 'kept') return 'kept';
  return v === 'none' ? 'none' : 'stale';
}

type Fields = Record<string, unknown>;

// Once local storage has failed, the page keeps its record here for its life (for the host
// it was made with): one device id for the whole page, whose tokens never reach the keyring,
// where no later start would find them.
let pageRecord: { host: unknown; fields: Fields } | null = null;

const ownRecord = (): Fields | null => (pageRecord && pageRecord.host === accountHost() ? pageRecord.fields : null);

function storage(): Storage | null {
  try {
    return accountHost().storage() ?? null;
  } catch {
    return null;
  }
}

/** The stored fields; none where local storage cannot be read. */
function readFields(): Fields | null {
  const own = ownRecord();
  if (own) return own;
  const s = storage();
  if (!s) return null;
  try {
    const text = s.getItem(ACCOUNT_STORAGE_KEY);
    if (!text) return {};
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : {};
  } catch (e) {
    // Unreadable JSON is a lost record; a storage that refuses to be read is none.
    return e instanceof SyntaxError ? {} : null;
  }
}

/** Stores the fields; false when local storage did not take them and the page keeps them itself. */
function writeFields(fields: Fields): boolean {
  const s = ownRecord() ? null : storage();
  if (s) {
    try {
      s.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify(fields));
      return true;
    } catch {
      // A full or refused storage: from now on the page keeps the record.
    }
  }
  pageRecord = { host: accountHost(), fields };
  return false;
}

/** 32 lower-case hexadecimal digits from the cryptographic random source. */
export function newDeviceId(): string {
  return Array.from(accountHost().randomBytes(16), (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function saveAccountRecord(record: AccountRecord): Promise<void> {
  const { deviceId, expires, email } = record;
  const tokens = onlyTexts(record);
  const empty = noTokens(tokens);
  const store = accountHost().tokens;
  const fields = (keyring: KeyringState): Fields => ({ deviceId, expires, email, keyring });
  const before = readFields();
  const held = before && before.deviceId === deviceId ? keyringStateOf(before) : 'none';
  if (empty && held === 'none') {
    writeFields(fields('none'));
    await store.write(deviceId, {}, false);
    return;
  }
  // Written first, what holds should the keyring fail (or report a failure and act all the
  // same): a removal that may not have happened leaves something stale; tokens written over
  // those of the same sign-in, or over nothing, leave the sign-in's own either way.
  const lasting = writeFields(fields(empty || held === 'stale' ? 'stale' : 'kept'));
  if (!lasting && !empty) {
    // Without a lasting record no later start could find the tokens again: they stay in memory.
    await store.write(deviceId, tokens, false);
    if (held === 'none') writeFields(fields('none'));
    return;
  }
  if (await store.write(deviceId, tokens)) writeFields(fields(empty ? 'none' : 'kept'));
}

/** What the stored fields say at once, before the keyring is asked: whether a sign-in is kept, and its e-mail. */
export function storedSignIn(): { signedIn: boolean; email?: string } {
  const stored = readFields() ?? {};
  const signedIn = acceptedDeviceId(stored.deviceId) && keyringStateOf(stored) === 'kept';
  return typeof stored.email === 'string' ? { signedIn, email: stored.email } : { signedIn };
}

export async function readAccountRecord(): Promise<AccountRecord> {
  const stored = readFields() ?? {};
  const id = stored.deviceId;
  const store = accountHost().tokens;
  if (acceptedDeviceId(id)) {
    let held = keyringStateOf(stored);
    // What could not be removed before goes first: a sign-out lasts.
    if (held === 'stale' && (await store.discard(id))) {
      held = 'none';
      writeFields({ ...stored, keyring: held });
    }
    const tokens = await store.read(id, held === 'kept');
    return {
      deviceId: id,
      ...(stored.expires !== undefined ? { expires: stored.expires as number } : {}),
      ...(stored.email !== undefined ? { email: stored.email as string } : {}),
      ...tokens,
    };
  }
  // The tokens of a record that is not kept go with it; the shell keeps none under an id it refuses.
  if (typeof id === 'string') await store.write(id, {}, false);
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
