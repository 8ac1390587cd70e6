import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  ACCOUNT_STORAGE_KEY, accountInfo, accountLogout, getAccessToken, libraryCall, libraryFile, libraryList, libraryStatus,
  pollDeviceSignIn, readAccountRecord, readBounded, saveAccountRecord, setAccountHost, startDeviceSignIn, memoryTokenStore,
  LibraryError, requestTimeLimitMs,
} from './index';
import { accountRig, MapStorage, type AccountRig } from '../testing/account-service';

let rig: AccountRig | null = null;
afterEach(async () => {
  await rig?.stop();
  rig = null;
});

async function signedIn(options: Parameters<typeof accountRig>[0] = {}): Promise<AccountRig> {
  rig = await accountRig(options);
  const pairing = await startDeviceSignIn();
  rig.service.control('poll', { outcome: 'approve' });
  expect(await pollDeviceSignIn(pairing.deviceCode)).toBe('approved');
  return rig;
}

/** A fetch that answers each request with the next of the given answers and keeps what it was asked. */
function scripted(answers: (Response | Error)[], tokens = memoryTokenStore()) {
  const calls: { url: string; init: RequestInit; body: Record<string, unknown> }[] = [];
  const storage = new MapStorage();
  setAccountHost({
    inShell: true,
    serviceOrigin: () => 'https://account.example.org',
    platform: 'linux',
    fetch: async (url, init) => {
      calls.push({ url, init, body: JSON.parse(String(init.body)) });
      const next = answers.shift() ?? new Response('{}', { status: 500 });
      if (next instanceof Error) throw next;
      return next;
    },
    storage: () => storage,
    tokens,
    now: () => 1_800_000_000_000,
  });
  return { calls, storage, tokens };
}
const json = (body: unknown, status = 200) => new Response(JSON.stringify(body), { status });

describe('device sign-in', () => {
  it.each([
    ['the interval as text', { interval: '5' }, 5, 600],
    ['interval 0', { interval: 0 }, 3, 600],
    ['no interval, no expiry', { interval: undefined, expires_in: undefined }, 3, 600],
    ['a text that is no number', { interval: 'soon', expires_in: 'later' }, 3, 600],
    ['as given', { interval: 2, expires_in: 120 }, 2, 120],
    ['an interval past what a timer can wait', { interval: 3_000_000 }, 600, 600],
    ['an interval past the longest kept', { interval: 601, expires_in: 3600 }, 600, 3600],
    ['a sub-second interval', { interval: 0.01 }, 1, 600],
  ])('start: %s', async (_name, start, interval, expiresIn) => {
    rig = await accountRig({ start });
    const pairing = await startDeviceSignIn();
    expect({ interval: pairing.interval, expiresIn: pairing.expiresIn }).toEqual({ interval, expiresIn });
    expect(rig.opened).toEqual([pairing.verifyUrl]);
    const sent = rig.service.requests[0];
    expect(sent.body).toEqual({ device_id: (await readAccountRecord()).deviceId, platform: 'linux', name: 'Brevino (linux)' });
    expect(sent.contentType).toBe('text/plain;charset=UTF-8');
  });

  it.each([
    ['no sign-in page', { verify_url: undefined }],
    ['a code that is a number', { user_code: 1234 }],
  ])('a start answer with %s fails and opens no page', async (_name, start) => {
    rig = await accountRig({ start });
    await expect(startDeviceSignIn()).rejects.toThrow();
    expect(rig.opened).toEqual([]);
  });

  it.each([
    ['a server error', { status: 500 }],
    ['a body that is not JSON', { status: 200, notJson: true }],
  ])('a start answered with %s fails', async (_name, failure) => {
    rig = await accountRig();
    rig.service.control('switch', { endpoint: '/api/app/device/start', ...failure });
    await expect(startDeviceSignIn()).rejects.toThrow();
  });

  it.each([
    ['a server error ends the pairing', json({}, 500), 'expired'],
    ['approved without a refresh token is still pending', json({ status: 'approved', token: 't' }), 'pending'],
    ['a refresh token that is no text is still pending', json({ status: 'approved', refresh_token: 7 }), 'pending'],
    ['denied', json({ status: 'denied' }), 'denied'],
    ['expired', json({ status: 'expired' }), 'expired'],
    ['an unknown status', json({ status: 'later' }), 'pending'],
    ['an ok answer that is not JSON', new Response('<html>', { status: 200 }), 'pending'],
  ])('poll: %s', async (_name, answer, outcome) => {
    scripted([answer]);
    expect(await pollDeviceSignIn('dc')).toBe(outcome);
    expect((await accountInfo()).signedIn).toBe(false);
  });

  it('a request that gets no answer fails at the time limit', async () => {
    vi.useFakeTimers();
    try {
      setAccountHost({
        inShell: true,
        serviceOrigin: () => 'https://account.example.org',
        storage: () => new MapStorage(),
        fetch: (_url, init) =>
          new Promise((_resolve, reject) => init.signal?.addEventListener('abort', () => reject(init.signal?.reason))),
      });
      const poll = pollDeviceSignIn('dc');
      const outcome = poll.then(() => 'answered', () => 'failed');
      await vi.advanceTimersByTimeAsync(requestTimeLimitMs - 1);
      expect(await Promise.race([outcome, 'waiting'])).toBe('waiting');
      await vi.advanceTimersByTimeAsync(1);
      expect(await outcome).toBe('failed');
    } finally {
      vi.useRealTimers();
    }
  });

  it('a poll that cannot be made rejects', async () => {
    scripted([new TypeError('Load failed')]);
    await expect(pollDeviceSignIn('dc')).rejects.toThrow();
  });

  it('an approval keeps the tokens out of local storage', async () => {
    rig = await signedIn();
    const stored = JSON.parse(rig.storage.getItem(ACCOUNT_STORAGE_KEY)!);
    expect(Object.keys(stored).sort()).toEqual(['deviceId', 'email', 'expires', 'keyring']);
    const record = await readAccountRecord();
    expect(record.refresh).toMatch(/^rt-/);
    expect(record.token).toMatch(/^at-/);
    expect(await accountInfo()).toEqual({ signedIn: true, email: 'player@example.org', lasting: true });
  });
});

describe('access tokens', () => {
  it.each([
    ['61 s from expiry is sent as it is', 61, false],
    ['59 s from expiry is refreshed first', 59, true],
    ['already expired is refreshed', -5, true],
  ])('a token %s', async (_name, left, refreshed) => {
    rig = await signedIn();
    const record = await readAccountRecord();
    await saveAccountRecord({ ...record, expires: rig.clock.seconds + left });
    rig.service.requests.length = 0;
    await libraryStatus();
    expect(rig.paths()).toEqual(refreshed ? ['/api/app/refresh', '/api/app/library/status'] : ['/api/app/library/status']);
    const sent = rig.service.requests.at(-1)!.body.token;
    expect(sent === record.token).toBe(!refreshed);
  });

  it('a 401 to a library call refreshes (forced) once and then gives signed-out, keeping the refresh token', async () => {
    rig = await signedIn();
    const before = await readAccountRecord();
    rig.service.requests.length = 0;
    rig.service.control('switch', { endpoint: '/api/app/library/list', status: 401 });
    await expect(libraryList('', 1)).rejects.toMatchObject({ kind: 'signed-out' });
    expect(rig.paths()).toEqual(['/api/app/library/list', '/api/app/refresh', '/api/app/library/list']);
    expect((await readAccountRecord()).refresh).toBe(before.refresh);
  });

  it('an expired access token is replaced by the retry', async () => {
    rig = await signedIn();
    rig.service.control('expire');
    expect(await libraryStatus()).toBe(true);
    expect(rig.paths().slice(-3)).toEqual(['/api/app/library/status', '/api/app/refresh', '/api/app/library/status']);
  });

  it('a refresh answered 401 resets the record to the device id', async () => {
    rig = await signedIn();
    const { deviceId } = await readAccountRecord();
    rig.service.control('switch', { endpoint: '/api/app/refresh', status: 401 });
    expect(await getAccessToken(true)).toBeUndefined();
    expect(await readAccountRecord()).toEqual({ deviceId });
    expect((await accountInfo()).signedIn).toBe(false);
    await expect(libraryList('', 1)).rejects.toMatchObject({ kind: 'signed-out' });
  });

  it.each([
    ['a server error', { status: 500 }],
    ['a body that is not JSON', { status: 200, notJson: true }],
  ])('a refresh answered with %s is offline for the library and keeps the tokens', async (_name, failure) => {
    rig = await signedIn();
    const before = await readAccountRecord();
    rig.service.control('switch', { endpoint: '/api/app/refresh', ...failure });
    await expect(getAccessToken(true)).rejects.toThrow();
    rig.service.control('switch', { endpoint: '/api/app/library/list', status: 401, times: 1 });
    await expect(libraryList('', 1)).rejects.toMatchObject({ kind: 'offline' });
    expect(await readAccountRecord()).toEqual(before);
  });

  it('without a sign-in nothing is sent', async () => {
    rig = await accountRig();
    expect(await getAccessToken()).toBeUndefined();
    expect(await libraryStatus()).toBe(false);
    expect(rig.paths()).toEqual([]);
  });
});

describe('the stored record', () => {
  it.each([
    ['nothing stored', null],
    ['unreadable JSON', '{"deviceId":'],
    ['a short device id', JSON.stringify({ deviceId: '1234567' })],
    ['a device id that is no text', JSON.stringify({ deviceId: 12345678901 })],
    ['an array', '["0123456789abcdef"]'],
  ])('%s: a new record with a fresh 32-digit id', async (_name, stored) => {
    const { storage } = scripted([]);
    if (stored !== null) storage.setItem(ACCOUNT_STORAGE_KEY, stored);
    const record = await readAccountRecord();
    expect(record).toEqual({ deviceId: expect.stringMatching(/^[0-9a-f]{32}$/) });
    expect(JSON.parse(storage.getItem(ACCOUNT_STORAGE_KEY)!)).toEqual({ deviceId: record.deviceId, keyring: 'none' });
  });

  it('the tokens of a short device id are gone with it', async () => {
    const { storage, tokens } = scripted([]);
    storage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify({ deviceId: '1234567', email: 'a@b' }));
    // The shell keeps no item under such an id: the page held them in memory.
    await tokens.write('1234567', { refresh: 'old-refresh', token: 'old-token' }, false);
    const { deviceId } = await readAccountRecord();
    expect(await tokens.read('1234567')).toEqual({});
    expect(await tokens.read(deviceId)).toEqual({});
    expect((await accountInfo()).signedIn).toBe(false);
  });

  it('an id of 8 characters is kept with its fields as stored', async () => {
    const { storage, tokens } = scripted([]);
    storage.setItem(ACCOUNT_STORAGE_KEY, JSON.stringify({ deviceId: '12345678', expires: 5, email: 'a@b' }));
    await tokens.write('12345678', { refresh: 'r' });
    expect(await readAccountRecord()).toEqual({ deviceId: '12345678', expires: 5, email: 'a@b', refresh: 'r' });
  });

  it('without local storage the page keeps one id for its life', async () => {
    rig = await accountRig();
    setAccountHost({ ...(await import('./host')).accountHost(), storage: () => undefined });
    const first = await readAccountRecord();
    expect((await readAccountRecord()).deviceId).toBe(first.deviceId);
  });

  it.each([
    ['online', false],
    ['offline', true],
  ])('signing out %s leaves the device signed out with its id', async (_name, offline) => {
    rig = await signedIn();
    const { deviceId, refresh } = await readAccountRecord();
    if (offline) await rig.service.close();
    await accountLogout();
    expect(await readAccountRecord()).toEqual({ deviceId });
    expect(await rig.tokens.read(deviceId)).toEqual({});
    if (!offline) expect(rig.service.requests.at(-1)).toMatchObject({ path: '/api/app/logout', body: { refresh_token: refresh } });
  });
});

describe('library calls', () => {
  const catalog = Array.from({ length: 23 }, (_, i) => ({ id: i + 1, title: `Piece ${i + 1}`, bytes: new Uint8Array([i]) }));

  it('sends the token first, then the fields, and pages through the list', async () => {
    rig = await signedIn({ catalog });
    const { token } = await readAccountRecord();
    const page = await libraryList('', 3);
    expect({ page: page.page, pages: page.pages, ids: page.items.map((i) => i.id) }).toEqual({ page: 3, pages: 3, ids: [21, 22, 23] });
    expect(Object.keys(rig.service.requests.at(-1)!.body)).toEqual(['token', 'q', 'page']);
    expect(rig.service.requests.at(-1)!.body.token).toBe(token);
    expect(await libraryFile(22)).toEqual(new Uint8Array([21]));
  });

  it.each([
    ['403', { status: 403 }, 'locked'],
    ['500', { status: 500 }, 'failed'],
    ['404', { status: 404 }, 'failed'],
    ['an ok answer that is not JSON', { status: 200, notJson: true }, 'failed'],
  ])('a list answered %s fails as %s', async (_name, failure, kind) => {
    rig = await signedIn({ catalog });
    rig.service.control('switch', { endpoint: '/api/app/library/list', ...failure });
    await expect(libraryList('', 1)).rejects.toMatchObject({ kind });
  });

  it('an unreachable service is offline', async () => {
    rig = await signedIn({ catalog });
    await saveAccountRecord({ ...(await readAccountRecord()), expires: rig.clock.seconds + 3600 });
    await rig.service.close();
    await expect(libraryList('', 1)).rejects.toMatchObject({ kind: 'offline' });
  });

  it.each([
    ['no items', { page: 1, pages: 1 }],
    ['items that are no list', { items: {}, page: 1, pages: 1 }],
    ['no pages', { items: [], page: 1 }],
    ['pages as text', { items: [], page: 1, pages: '2' }],
  ])('a list answer with %s is a failed request', async (_name, answer) => {
    scripted([json({ token: 't', expires: 1_900_000_000 }), json(answer)]);
    await saveAccountRecord({ deviceId: '0123456789abcdef', refresh: 'r' });
    const failure = await libraryList('', 1).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(LibraryError);
    expect(failure).toMatchObject({ kind: 'failed', message: 'failed' });
  });

  it('in a browser no token is sent and a 401 means locked', async () => {
    const { calls } = scripted([json({}, 401)]);
    setAccountHost({ ...(await import('./host')).accountHost(), inShell: false });
    await expect(libraryCall('list', { q: 'x', page: 1 })).rejects.toMatchObject({ kind: 'locked' });
    expect(calls.map((c) => [c.url, c.init.credentials, c.body])).toEqual([['/api/app/library/list', 'same-origin', { q: 'x', page: 1 }]]);
  });

  it('in the shell requests go to the configured origin without cookies', async () => {
    const { calls } = scripted([json({ status: 'pending' })]);
    await pollDeviceSignIn('dc-1');
    expect(calls.map((c) => [c.url, c.init.method, c.init.credentials, c.init.headers])).toEqual([
      ['https://account.example.org/api/app/device/poll', 'POST', 'omit', { 'Content-Type': 'text/plain;charset=UTF-8' }],
    ]);
  });
});

describe('reading a package body', () => {
  const stream = (sizes: number[]) =>
    new ReadableStream<Uint8Array>({
      start(c) {
        for (const n of sizes) c.enqueue(new Uint8Array(n));
        c.close();
      },
    });
  it.each([
    ['exactly the limit', [40, 60], {}, 100],
    ['one byte over, told by no length', [40, 61], {}, 'failed'],
    ['an announced length over the limit', [10], { 'Content-Length': '101' }, 'failed'],
    ['an empty body', [], {}, 0],
  ])('%s', async (_name, sizes, headers, expected) => {
    const response = new Response(stream(sizes), { headers });
    const result = await readBounded(response, 100).then((b) => b.byteLength, (e: LibraryError) => e.kind);
    expect(result).toBe(expected);
  });
});
