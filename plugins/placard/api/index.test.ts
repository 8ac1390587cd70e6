import { beforeEach, describe, expect, it, vi } from 'vitest';

const shell = vi.hoisted(() => ({
  invoke: vi.fn<(command: string, args?: unknown) => Promise<unknown>>(),
  addPluginListener: vi.fn(),
  listen: vi.fn(),
}));
vi.mock('../../../web/platform', () => shell);

type Api = typeof import('./index');

// The support flag lives in the module, so each case gets a fresh one.
async function fresh(): Promise<Api> {
  vi.resetModules();
  return import('./index');
}

beforeEach(() => {
  shell.invoke.mockReset().mockResolvedValue(null);
  shell.addPluginListener.mockReset();
  shell.listen.mockReset();
});

describe('AdMob methods', () => {
  const banner = { position: 'bottom', size: 'banner' } as const;
  // method, its arguments, the command, the argument object handed to invoke
  it.each<[string, unknown[], string, unknown]>([
    ['initialize', [], 'initialize', { options: {} }],
    ['initialize', [null], 'initialize', { options: {} }],
    ['initialize', [{ isTesting: false }], 'initialize', { options: { isTesting: false } }],
    ['configure', [{ adUnitIds: { banner: 'x' } }], 'configure', { options: { adUnitIds: { banner: 'x' } } }],
    ['configure', [], 'configure', { options: undefined }],
    ['isSupported', [], 'is_supported', undefined],
    ['getStatus', [], 'get_status', undefined],
    ['requestConsent', [], 'request_consent', undefined],
    ['loadInterstitial', [], 'load_interstitial', { options: {} }],
    ['showInterstitial', [], 'show_interstitial', undefined],
    ['isInterstitialReady', [], 'is_interstitial_ready', undefined],
    ['destroyInterstitial', [], 'destroy_interstitial', undefined],
    ['loadRewarded', [{ adUnitId: 'u' }], 'load_rewarded', { options: { adUnitId: 'u' } }],
    ['showRewarded', [], 'show_rewarded', undefined],
    ['isRewardedReady', [], 'is_rewarded_ready', undefined],
    ['destroyRewarded', [], 'destroy_rewarded', undefined],
    ['showBanner', [], 'show_banner', { options: {} }],
    ['showBanner', [banner], 'show_banner', { options: banner }],
    ['hideBanner', [], 'hide_banner', undefined],
    ['isBannerVisible', [], 'is_banner_visible', undefined],
    ['setBannerPosition', [], 'set_banner_position', { options: undefined }],
    ['destroyBanner', [], 'destroy_banner', undefined],
    ['destroy', [], 'destroy', undefined],
  ])('%s(%j) invokes %s', async (method, args, command, sent) => {
    const { AdMob } = await fresh();
    shell.invoke.mockResolvedValue('the answer');
    const fn = AdMob[method as keyof typeof AdMob] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toBe('the answer');
    expect(shell.invoke).toHaveBeenCalledTimes(1);
    expect(shell.invoke.mock.calls[0]).toEqual([`plugin:placard|${command}`, sent]);
  });

  it.each([
    ['getConsentStatus', 'get_consent_status', 'unknown'],
    ['requestTrackingAuthorization', 'request_tracking_authorization', 'notAvailable'],
    ['getTrackingAuthorizationStatus', 'get_tracking_authorization_status', 'authorized'],
  ] as const)('%s resolves with the answer\'s status alone', async (method, command, status) => {
    const { AdMob } = await fresh();
    shell.invoke.mockResolvedValue({ status });
    await expect(AdMob[method]()).resolves.toBe(status);
    expect(shell.invoke).toHaveBeenCalledWith(`plugin:placard|${command}`, undefined);
  });

  it.each<[string, unknown, string, string]>([
    ['the bridge error', { code: 'UNSUPPORTED_PLATFORM', message: 'this API is not supported on linux' },
      'UNSUPPORTED_PLATFORM', 'this API is not supported on linux'],
    ['a shell refusal text', 'invalid args `options` for command `set_banner_position`: missing', 'NATIVE_ERROR',
      'invalid args `options` for command `set_banner_position`: missing'],
    ['nothing', undefined, 'NATIVE_ERROR', 'unknown AdMob plugin error'],
  ])('a rejection with %s becomes an AdMobError', async (_, rejection, code, message) => {
    const { AdMob, isAdMobError } = await fresh();
    shell.invoke.mockRejectedValue(rejection);
    const error: unknown = await AdMob.showBanner().catch((e: unknown) => e);
    expect(isAdMobError(error)).toBe(true);
    expect(error).toMatchObject({ name: 'AdMobError', code, message });
    expect(error).toBeInstanceOf(Error);
  });
});

describe('toAdMobError', () => {
  const coded = { code: 'LOAD_FAILED', message: 7, toString: () => 'coded object' };
  it.each<[string, unknown, string, string]>([
    ['code and message', { code: 'AD_NOT_READY', message: 'not yet' }, 'AD_NOT_READY', 'not yet'],
    ['a code with a number for message', coded, 'LOAD_FAILED', 'coded object'],
    ['a code and no message', { code: 'X' }, 'X', '[object Object]'],
    ['a message without code', { message: 'boom' }, 'NATIVE_ERROR', 'boom'],
    ['a number code', { code: 3, message: 'm' }, 'NATIVE_ERROR', 'm'],
    ['a text', 'plain', 'NATIVE_ERROR', 'plain'],
    ['an empty text', '', 'NATIVE_ERROR', 'unknown AdMob plugin error'],
    ['null', null, 'NATIVE_ERROR', 'unknown AdMob plugin error'],
    ['a number', 42, 'NATIVE_ERROR', 'unknown AdMob plugin error'],
    ['an object with neither', { other: 1 }, 'NATIVE_ERROR', 'unknown AdMob plugin error'],
  ])('%s', async (_, value, code, message) => {
    const { toAdMobError } = await fresh();
    expect(toAdMobError(value)).toMatchObject({ code, message, name: 'AdMobError' });
  });

  it('returns an AdMobError unchanged', async () => {
    const { AdMobError, toAdMobError } = await fresh();
    const e = new AdMobError('CONSENT_REQUIRED', 'ask first');
    expect(toAdMobError(e)).toBe(e);
  });
});

describe('AdMob.on', () => {
  function answerSupport(answer: Promise<unknown>) {
    shell.invoke.mockImplementation((command) => (command === 'plugin:placard|is_supported' ? answer : Promise.resolve(null)));
  }
  const supportTests = () => shell.invoke.mock.calls.filter(([c]) => c === 'plugin:placard|is_supported').length;

  it('listens for the application-wide event where the bridge is not supported, handing on the payload', async () => {
    const { AdMob } = await fresh();
    answerSupport(Promise.resolve(false));
    const unlisten = vi.fn(async () => {});
    let deliver: (e: { payload: unknown }) => void = () => {};
    shell.listen.mockImplementation(async (_event: string, handler: typeof deliver) => {
      deliver = handler;
      return unlisten;
    });
    const seen: unknown[] = [];
    const off = await AdMob.on('admob://initialized', (p) => seen.push(p));
    deliver({ payload: { platform: 'linux', testing: false } });
    expect(seen).toEqual([{ platform: 'linux', testing: false }]);
    expect(shell.listen).toHaveBeenCalledWith('admob://initialized', expect.any(Function));
    expect(shell.addPluginListener).not.toHaveBeenCalled();
    await off();
    expect(unlisten).toHaveBeenCalledTimes(1);
  });

  it('registers with the bridge where it is supported, and unsubscribing removes that listener', async () => {
    const { AdMob } = await fresh();
    answerSupport(Promise.resolve(true));
    const unregister = vi.fn(async () => {});
    shell.addPluginListener.mockResolvedValue({ unregister });
    const callback = () => {};
    const off = await AdMob.on('bannerLoaded', callback);
    expect(shell.addPluginListener).toHaveBeenCalledWith('placard', 'bannerLoaded', callback);
    expect(shell.listen).not.toHaveBeenCalled();
    await off();
    expect(unregister).toHaveBeenCalledTimes(1);
  });

  it('a failing support test takes the event road and does not reject', async () => {
    const { AdMob } = await fresh();
    answerSupport(Promise.reject(new Error('no such command')));
    shell.listen.mockResolvedValue(async () => {});
    await expect(AdMob.on('e', () => {})).resolves.toBeTypeOf('function');
    expect(shell.listen).toHaveBeenCalledTimes(1);
  });

  it('tests support once after an answer, but each call made while the first is pending tests again', async () => {
    const { AdMob } = await fresh();
    let answer: (v: unknown) => void = () => {};
    answerSupport(new Promise((resolve) => (answer = resolve)));
    shell.listen.mockResolvedValue(async () => {});
    const pending = [AdMob.on('a', () => {}), AdMob.on('b', () => {})];
    await Promise.resolve();
    expect(supportTests()).toBe(2);
    answer(false);
    await Promise.all(pending);
    await AdMob.on('c', () => {});
    await AdMob.on('d', () => {});
    expect(supportTests()).toBe(2);
    expect(shell.listen).toHaveBeenCalledTimes(4);
  });

  it('rejects when the event listening rejects', async () => {
    const { AdMob } = await fresh();
    answerSupport(Promise.resolve(false));
    shell.listen.mockRejectedValue(new Error('refused'));
    await expect(AdMob.on('e', () => {})).rejects.toThrow('refused');
  });
});

it('the default export is AdMob', async () => {
  const api = await fresh();
  expect(api.default).toBe(api.AdMob);
});
