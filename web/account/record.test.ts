import { beforeEach, describe, expect, it } from 'vitest';
import { ACCOUNT_STORAGE_KEY, accountInfo, accountLogout, readAccountRecord, setAccountHost, storeAnswerTokens } from './index';
import { desktop, type Desktop, type KeyringCommand } from '../testing/keyring-shell';

let d: Desktop;
beforeEach(() => {
  d = desktop();
  d.start();
  return () => setAccountHost({});
});

const signIn = (refresh = 'rt-1') => storeAnswerTokens({ token: `at-of-${refresh}`, expires: 2e9, email: 'a@example.org' }, refresh);
const stored = () => JSON.parse(d.storage.getItem(ACCOUNT_STORAGE_KEY) ?? '{}');
/** A new page on the same desktop: what its first look at the account sends, and what it sees. */
async function restart(failing: KeyringCommand[] = []) {
  d.failing = new Set(failing);
  d.start();
  d.sent.length = 0;
  const info = await accountInfo();
  return { info, sent: [...d.sent] };
}

describe('a sign-out lasts', () => {
  it.each([
    ['the keyring removes the item', [], false, [], []],
    ['the removal fails: the next start removes it before reading anything', ['delete'], false, [], ['delete']],
    ['the removal fails but happens all the same', ['delete'], true, [], ['delete']],
    ['the removal fails at the next start too', ['delete'], false, ['delete'], ['delete']],
  ] as const)('%s', async (_name, atSignOut, actsOnFailure, atRestart, sent) => {
    await signIn();
    const { deviceId } = await readAccountRecord();
    d.failing = new Set(atSignOut);
    d.actsOnFailure = actsOnFailure;
    await accountLogout();
    expect((await accountInfo()).signedIn).toBe(false);

    const again = await restart([...atRestart]);
    expect(again.info.signedIn).toBe(false);
    expect(again.sent).toEqual(sent.map((c) => `${c} ${deviceId}`));
    expect(d.items.has(deviceId)).toBe(atRestart.length > 0 && !actsOnFailure);
    // Whatever the keyring did, a later start with a working one ends with nothing kept.
    const third = await restart();
    expect(third.info.signedIn).toBe(false);
    expect(d.items.size).toBe(0);
    expect(stored()).toEqual({ deviceId, keyring: 'none' });
  });

  it('a sign-in in the page whose removal failed lasts until it closes, and never brings the old one back', async () => {
    await signIn('rt-old');
    d.failing = new Set(['delete']);
    await accountLogout();
    d.failing.clear();
    await signIn('rt-new');
    expect(await accountInfo()).toMatchObject({ signedIn: true, lasting: false });
    const { info, sent } = await restart();
    expect(info.signedIn).toBe(false);
    expect(sent).toEqual([`delete ${(await readAccountRecord()).deviceId}`]);
    expect(d.items.size).toBe(0);
  });
});

describe('what the stored record says decides whether the keyring is read', () => {
  const id = '0123456789abcdef0123456789abcdef';
  it.each([
    ['signed out: a leftover item is not read', { keyring: 'none' }, false, [], true],
    ['stored before the field existed: the item is the sign-in', { email: 'a@example.org' }, true, ['read'], true],
    ['a value it does not know: the item goes', { keyring: 'later' }, false, ['delete'], false],
  ])('%s', async (_name, fields, signedIn, sent, itemStays) => {
    d.storage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify({ deviceId: id, ...fields }));
    d.items.set(id, { refresh: 'rt-left', token: 'at-left' });
    const again = await restart();
    expect(again.info.signedIn).toBe(signedIn);
    expect(again.sent).toEqual(sent.map((c) => `${c} ${id}`));
    expect(d.items.has(id)).toBe(itemStays);
  });

  it('tokens the keyring failed to take keep the sign-in they belong to', async () => {
    await signIn();
    d.failing = new Set(['write']);
    await storeAnswerTokens({ token: 'at-2' });
    expect(await accountInfo()).toMatchObject({ signedIn: true, lasting: false });
    const { info } = await restart();
    expect(info).toMatchObject({ signedIn: true, lasting: true });
    expect((await readAccountRecord()).token).toBe('at-of-rt-1');
  });
});

describe('without local storage', () => {
  it.each(['none', 'refusing'] as const)('storage %s: the sign-in stays in memory and the keyring is never given it', async (storage) => {
    d.start({ storage });
    const { deviceId } = await readAccountRecord();
    await signIn();
    expect(await accountInfo()).toMatchObject({ signedIn: true, lasting: false });
    expect((await readAccountRecord()).deviceId).toBe(deviceId);
    expect(d.items.size).toBe(0);
    expect(d.sent.filter((c) => c.startsWith('write'))).toEqual([]);
    await accountLogout();
    expect((await accountInfo()).signedIn).toBe(false);
    // The next page makes its own id; nothing was left behind for the first.
    d.start({ storage });
    expect((await readAccountRecord()).deviceId).not.toBe(deviceId);
    expect(d.items.size).toBe(0);
  });
});

describe('device ids', () => {
  it.each([
    ['32 hex digits', '0123456789abcdef0123456789abcdef', true],
    ['8 printable characters', 'A1!~b2#z', true],
    ['128 characters', 'x'.repeat(128), true],
    ['7 characters', '1234567', false],
    ['129 characters', 'x'.repeat(129), false],
    ['a space inside', '0123456789 abcdef', false],
    ['letters outside ASCII', 'gerät-0123456789', false],
    ['a line break', '0123456789abcdef\n', false],
  ])('%s: kept %s', async (_name, id, kept) => {
    d.storage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify({ deviceId: id, email: 'a@example.org' }));
    const again = await restart();
    const record = await readAccountRecord();
    if (kept) {
      expect(record.deviceId).toBe(id);
      expect(again.sent).toEqual([`read ${id}`]);
    } else {
      // Made anew, as a short one always was, and the shell is never asked about the old one.
      expect(record).toEqual({ deviceId: expect.stringMatching(/^[0-9a-f]{32}$/) });
      expect(stored()).toEqual({ deviceId: record.deviceId, keyring: 'none' });
      expect(again.sent).toEqual([]);
      expect(again.info.signedIn).toBe(false);
    }
  });
});
