import { afterEach, describe, expect, it, vi } from 'vitest';
import { bannerAdUnitIds } from '../config';

interface Road {
  inShell: boolean;
  isMobile: boolean;
  isIOS?: boolean;
  bridge?: boolean;
}

type Call = [string, ...unknown[]];

/** A stand-in for the ads web API that logs its calls and keeps the banner's state. */
function fakeAdMob(fail: Partial<Record<string, boolean>> = {}) {
  const calls: Call[] = [];
  let running = 0;
  let overlapped = false;
  const state = { shown: false };
  const method =
    (name: string, effect: () => void = () => {}) =>
    async (...args: unknown[]) => {
      calls.push([name, ...args]);
      running += 1;
      overlapped ||= running > 1;
      await new Promise((r) => setTimeout(r, 1));
      running -= 1;
      if (fail[name]) throw new Error(`${name} failed`);
      effect();
      return null;
    };
  const AdMob = {
    initialize: method('initialize'),
    configure: method('configure'),
    requestTrackingAuthorization: method('requestTrackingAuthorization'),
    showBanner: method('showBanner', () => (state.shown = true)),
    hideBanner: method('hideBanner', () => (state.shown = false)),
  };
  return { AdMob, calls, state, names: () => calls.map((c) => c[0]), overlapped: () => overlapped };
}

// The module's values are fixed when it is evaluated, so each road gets a fresh module.
async function onRoad(road: Road, admob = fakeAdMob(), moduleFails = false) {
  vi.resetModules();
  const loaded = vi.fn();
  vi.doMock('../platform', () => ({
    inShell: road.inShell,
    isMobile: road.isMobile,
    isIOS: road.isIOS ?? false,
    shellBridge: () => (road.bridge ?? road.inShell ? { invoke: vi.fn() } : undefined),
  }));
  vi.doMock('../../plugins/placard/api/index', () => {
    loaded();
    if (moduleFails) throw new Error('chunk missing');
    return { AdMob: admob.AdMob, default: admob.AdMob };
  });
  const placement = await import('./ad-placement');
  return { placement, admob, loaded };
}

afterEach(() => {
  vi.doUnmock('../platform');
  vi.doUnmock('../../plugins/placard/api/index');
});

const android: Road = { inShell: true, isMobile: true };
const ios: Road = { inShell: true, isMobile: true, isIOS: true };

describe('ad placement on the desktop', () => {
  it('is off: no ads, no steps, the ads module never loaded', async () => {
    const { placement, admob, loaded } = await onRoad({ inShell: true, isMobile: false });
    expect(placement.adsEnabled).toBe(false);
    expect(placement.webAdsEnabled).toBe(false);
    await placement.setBannerShown(true);
    await placement.setBannerShown(false);
    expect(loaded).not.toHaveBeenCalled();
    expect(admob.calls).toEqual([]);
  });
});

describe('ad placement in a mobile shell', () => {
  it.each([
    ['Android', android, bannerAdUnitIds.android, ['initialize', 'configure', 'showBanner']],
    ['iOS', ios, bannerAdUnitIds.ios, ['initialize', 'configure', 'requestTrackingAuthorization', 'showBanner']],
  ])('on %s initialises, configures its banner unit and shows the banner', async (_, road, unit, names) => {
    const { placement, admob } = await onRoad(road);
    expect(placement.adsEnabled).toBe(true);
    await placement.setBannerShown(true);
    expect(admob.names()).toEqual(names);
    expect(admob.calls[0]).toEqual(['initialize', { isTesting: false }]);
    expect(admob.calls[1]).toEqual(['configure', { adUnitIds: { banner: unit } }]);
    expect(admob.calls.at(-1)).toEqual(['showBanner', { position: 'bottom', size: 'banner' }]);
    expect(admob.state.shown).toBe(true);
  });

  it('on iOS asks for tracking once, after configure and before the first show, however many steps follow', async () => {
    const { placement, admob } = await onRoad(ios);
    for (const wanted of [true, false, true, false]) void placement.setBannerShown(wanted);
    await placement.setBannerShown(true);
    await placement.setBannerShown(false);
    await placement.setBannerShown(true);
    const names = admob.names();
    expect(names.filter((n) => n === 'requestTrackingAuthorization')).toHaveLength(1);
    expect(names.filter((n) => n === 'initialize')).toHaveLength(1);
    expect(names.indexOf('requestTrackingAuthorization')).toBe(names.indexOf('configure') + 1);
    expect(names.indexOf('showBanner')).toBeGreaterThan(names.indexOf('requestTrackingAuthorization'));
  });

  it.each([
    [[true, false, true], true],
    [[false, true, false], false],
    [[true, true, false, false, true, false], false],
  ])('a burst %j ends in the last wanted state, one step per change, none overlapping', async (burst, last) => {
    const { placement, admob } = await onRoad(android);
    const steps = burst.map((wanted) => placement.setBannerShown(wanted));
    await Promise.all(steps);
    const banner = admob.names().filter((n) => n === 'showBanner' || n === 'hideBanner');
    // Every step reads the state wanted when it runs, so a burst made at once repeats the last.
    expect(banner).toEqual(burst.map(() => (last ? 'showBanner' : 'hideBanner')));
    expect(admob.state.shown).toBe(last);
    expect(admob.overlapped()).toBe(false);
  });

  it('a change made while a step runs is seen by the next step', async () => {
    const { placement, admob } = await onRoad(android);
    await placement.setBannerShown(true);
    const hide = placement.setBannerShown(false);
    const show = placement.setBannerShown(true);
    await hide;
    void placement.setBannerShown(false);
    await show;
    await placement.setBannerShown(false);
    expect(admob.state.shown).toBe(false);
  });

  it.each([
    ['initialize', android],
    ['configure', android],
    ['requestTrackingAuthorization', ios],
  ])('a failing %s turns ads off for good: no banner, no further ads call', async (failing, road) => {
    const admob = fakeAdMob({ [failing]: true });
    const { placement } = await onRoad(road, admob);
    await placement.setBannerShown(true);
    const afterFailure = admob.calls.length;
    await placement.setBannerShown(false);
    await placement.setBannerShown(true);
    expect(admob.calls.length).toBe(afterFailure);
    expect(admob.names()).not.toContain('showBanner');
    expect(admob.names().at(-1)).toBe(failing);
    await expect(placement.loadAdsApi()).resolves.toBeUndefined();
  });

  it('an ads module that does not load turns ads off without a rejection', async () => {
    const { placement, admob } = await onRoad(android, fakeAdMob(), true);
    await expect(placement.setBannerShown(true)).resolves.toBeUndefined();
    await expect(placement.loadAdsApi()).resolves.toBeUndefined();
    expect(admob.calls).toEqual([]);
  });

  it('a failing show is ignored and the next change tries again', async () => {
    const admob = fakeAdMob({ showBanner: true });
    const { placement } = await onRoad(android, admob);
    await expect(placement.setBannerShown(true)).resolves.toBeUndefined();
    await placement.setBannerShown(true);
    expect(admob.names().filter((n) => n === 'showBanner')).toHaveLength(2);
  });

  it('hands out one promise of the API for the page\'s life', async () => {
    const { placement, admob, loaded } = await onRoad(android);
    const first = placement.loadAdsApi();
    expect(placement.loadAdsApi()).toBe(first);
    await expect(first).resolves.toBe(admob.AdMob);
    expect(loaded).toHaveBeenCalledTimes(1);
  });
});

describe('ad placement elsewhere', () => {
  it('a mobile browser (no shell) never loads the ads module', async () => {
    const { placement, admob, loaded } = await onRoad({ inShell: false, isMobile: true });
    expect(placement.adsEnabled).toBe(false);
    await placement.setBannerShown(true);
    expect(loaded).not.toHaveBeenCalled();
    expect(admob.calls).toEqual([]);
  });
});

describe('webAdsAllowed', () => {
  const client16 = 'ca-pub-1234567890123456';
  it.each([
    [false, client16, '1234567890', true],
    [true, client16, '1234567890', false],
    [false, '', '', false],
    [false, 'pub-1234567890123456', '1234567890', false],
    [false, client16, '12345', false],
    [false, client16, '123456', true],
    [false, 'ca-pub-123456789', '1234567890', false],
    [false, 'ca-pub-1234567890', '1234567890', true],
    [false, 'ca-pub-123456789012345678901', '1234567890', false],
    [false, ` ${client16}`, '1234567890', false],
    [false, client16, '1234567890\n', false],
    [false, client16, '123456789012345678901', false],
  ])('in shell %s, client %j, slot %j: %s', async (inShell, client, slot, allowed) => {
    const { webAdsAllowed } = await import('./ad-placement');
    expect(webAdsAllowed(inShell, client, slot)).toBe(allowed);
  });
});
