// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import link from '../../shell/ipc/link.json';
import { LanguageTables } from '../locales';

type Platform = typeof import('./platform');

const UA = {
  linux: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
  android: 'Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Mobile Safari/537.36',
  iphone: 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_4 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148',
  mac: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.4 Safari/605.1.15',
  windows: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/124.0 Safari/537.36',
};

interface Setup {
  ua: string;
  touch?: number;
  bridge?: boolean;
  invoke?: (command: string, args: unknown, options?: unknown) => Promise<unknown>;
  label?: string;
  config?: unknown;
}

const bridgeHolder = () => window as unknown as Record<string, unknown>;

function define(target: object, key: string, value: unknown) {
  Object.defineProperty(target, key, { value, configurable: true, writable: true });
}

// Flags are fixed when the module is evaluated, so every case gets a fresh module.
async function load(setup: Setup) {
  define(navigator, 'userAgent', setup.ua);
  define(navigator, 'maxTouchPoints', setup.touch ?? 0);
  const invoke = vi.fn(setup.invoke ?? (async () => null));
  let callbacks = 0;
  const handlers = new Map<number, (message: unknown) => void>();
  const bridge = {
    invoke,
    metadata: { currentWindow: { label: setup.label ?? 'main' } },
    config: setup.config,
    transformCallback: (cb: (message: unknown) => void) => {
      handlers.set(++callbacks, cb);
      return callbacks;
    },
  };
  if (setup.bridge) bridgeHolder()[link.bridgeGlobal] = bridge;
  else delete bridgeHolder()[link.bridgeGlobal];
  vi.resetModules();
  const platform: Platform = await import('./platform');
  return { platform, invoke, handlers };
}

afterEach(() => {
  delete bridgeHolder()[link.bridgeGlobal];
  vi.restoreAllMocks();
});

describe('platform flags', () => {
  const F = (inShell: boolean, isAndroid: boolean, isIOS: boolean, isMacDesktop: boolean, isAndroidShell: boolean) => ({
    inShell,
    isAndroid,
    isIOS,
    isMobile: isAndroid || isIOS,
    isMacDesktop,
    isAndroidShell,
  });
  it.each([
    ['Linux desktop shell', { ua: UA.linux, bridge: true }, F(true, false, false, false, false)],
    ['Android shell', { ua: UA.android, bridge: true }, F(true, true, false, false, true)],
    ['Android browser', { ua: UA.android }, F(false, true, false, false, false)],
    ['Android in capitals', { ua: 'Mozilla/5.0 (Linux; ANDROID 9)' }, F(false, true, false, false, false)],
    ['iPhone shell', { ua: UA.iphone, bridge: true }, F(true, false, true, false, false)],
    ['iPad presenting as Macintosh', { ua: UA.mac, touch: 5 }, F(false, false, true, false, false)],
    ['Mac with one touch point', { ua: UA.mac, touch: 1 }, F(false, false, false, true, false)],
    ['Mac desktop shell', { ua: UA.mac, bridge: true }, F(true, false, false, true, false)],
    ['lower-case macintosh is not a Mac', { ua: 'Mozilla/5.0 (macintosh)', touch: 5 }, F(false, false, false, false, false)],
    ['Windows browser', { ua: UA.windows }, F(false, false, false, false, false)],
    ['empty user agent', { ua: '' }, F(false, false, false, false, false)],
  ])('%s', async (_name, setup, expected) => {
    const { platform } = await load(setup);
    expect({ ...platform.PlatformFlags }).toEqual(expected);
    expect(platform.isMobile).toBe(expected.isMobile);
  });

  it('keeps its first answer when the bridge goes away later', async () => {
    const { platform } = await load({ ua: UA.linux, bridge: true });
    delete bridgeHolder()[link.bridgeGlobal];
    expect(platform.inShell).toBe(true);
    expect(platform.PlatformFlags.inShell).toBe(true);
  });
});

describe('accountServiceOrigin', () => {
  const shell = (config: unknown) => ({ ua: UA.linux, bridge: true, config });
  it.each<[string, Setup, string]>([
    ['the shell\'s origin as it is', shell({ accountServiceOrigin: 'https://account.example.org' }), 'https://account.example.org'],
    ['with a port', shell({ accountServiceOrigin: 'https://account.example.org:8443' }), 'https://account.example.org:8443'],
    ['one trailing "/" removed', shell({ accountServiceOrigin: 'https://account.example.org/' }), 'https://account.example.org'],
    ['only one "/" removed', shell({ accountServiceOrigin: 'https://account.example.org//' }), 'https://account.example.org/'],
    ['a shell without the setting', shell({}), ''],
    ['a shell without a configuration', shell(undefined), ''],
    ['a browser', { ua: UA.windows }, ''],
  ])('%s', async (_name, setup, expected) => {
    const { platform } = await load(setup);
    expect(platform.accountServiceOrigin()).toBe(expected);
  });

  it('stays empty when a bridge appears after start-up', async () => {
    const { platform } = await load({ ua: UA.windows });
    bridgeHolder()[link.bridgeGlobal] = { invoke: vi.fn(), config: { accountServiceOrigin: 'https://account.example.org' } };
    expect(platform.accountServiceOrigin()).toBe('');
  });
});

describe('invoke', () => {
  it('passes an empty object when no arguments are given, and the bridge promise as it is', async () => {
    const { platform, invoke } = await load({ ua: UA.linux, bridge: true, invoke: async () => ({ ok: 1 }) });
    await expect(platform.invoke('quit')).resolves.toEqual({ ok: 1 });
    expect(invoke).toHaveBeenCalledWith('quit', {}, undefined);
  });

  it('hands raw bytes and headers through unchanged', async () => {
    const { platform, invoke } = await load({ ua: UA.linux, bridge: true });
    const body = new Uint8Array([1, 2, 3]);
    const headers = { path: encodeURIComponent('/tmp/a b.webm'), options: '{}' };
    await platform.invoke('plugin:fs|write_file', body, { headers });
    expect(invoke.mock.calls[0][1]).toBe(body);
    expect(invoke.mock.calls[0][2]).toEqual({ headers });
  });

  it('rejects with the command error and outside the shell', async () => {
    const refused = { code: 'X', message: 'no' };
    const { platform } = await load({ ua: UA.linux, bridge: true, invoke: () => Promise.reject(refused) });
    await expect(platform.invoke('plugin:x|y')).rejects.toBe(refused);
    const browser = await load({ ua: UA.windows });
    await expect(browser.platform.invoke('quit')).rejects.toThrow(Error);
  });
});

describe('setAppFullscreen', () => {
  it.each([
    ['Linux shell', { ua: UA.linux, bridge: true, label: 'main' }, 'plugin:window|set_fullscreen', 'main'],
    ['Mac shell', { ua: UA.mac, bridge: true, label: 'main' }, 'plugin:window|set_simple_fullscreen', 'main'],
    ['the label comes from the bridge', { ua: UA.linux, bridge: true, label: 'second' }, 'plugin:window|set_fullscreen', 'second'],
  ])('%s', async (_name, setup, command, label) => {
    const { platform, invoke } = await load(setup);
    await platform.setAppFullscreen(true);
    await platform.setAppFullscreen(false);
    expect(invoke.mock.calls.map((c) => [c[0], c[1]])).toEqual([
      [command, { label, value: true }],
      [command, { label, value: false }],
    ]);
  });

  it.each([
    ['Android shell', { ua: UA.android, bridge: true }],
    ['iPad shell presenting as Macintosh', { ua: UA.mac, touch: 5, bridge: true }],
    ['iPhone browser', { ua: UA.iphone }],
  ])('does nothing on mobile: %s', async (_name, setup) => {
    const { platform, invoke } = await load(setup);
    const request = vi.fn(async () => undefined);
    define(document.documentElement, 'requestFullscreen', request);
    define(document, 'fullscreenElement', null);
    await platform.setAppFullscreen(true);
    expect(invoke).not.toHaveBeenCalled();
    expect(request).not.toHaveBeenCalled();
  });

  it.each([
    [true, null, 'request'],
    [true, 'element', 'none'],
    [false, 'element', 'exit'],
    [false, null, 'none'],
  ])('in a browser, on=%s with full screen %s does %s', async (on, current, expected) => {
    const { platform } = await load({ ua: UA.windows });
    const request = vi.fn(async () => undefined);
    const exit = vi.fn(async () => undefined);
    define(document.documentElement, 'requestFullscreen', request);
    define(document, 'exitFullscreen', exit);
    define(document, 'fullscreenElement', current ? document.body : null);
    await platform.setAppFullscreen(on);
    expect(request).toHaveBeenCalledTimes(expected === 'request' ? 1 : 0);
    expect(exit).toHaveBeenCalledTimes(expected === 'exit' ? 1 : 0);
  });

  it.each([
    ['a refused shell command', { ua: UA.linux, bridge: true, invoke: () => Promise.reject('not allowed') }, undefined],
    ['a bridge that throws', { ua: UA.linux, bridge: true, invoke: () => { throw new Error('gone'); } }, undefined],
    ['a browser that denies', { ua: UA.windows }, vi.fn(() => Promise.reject(new TypeError('denied')))],
    ['a browser without the full-screen API', { ua: UA.windows }, undefined],
  ])('swallows %s', async (_name, setup, request) => {
    const { platform } = await load(setup);
    define(document.documentElement, 'requestFullscreen', request);
    define(document, 'fullscreenElement', null);
    await expect(platform.setAppFullscreen(true)).resolves.toBeUndefined();
  });
});

describe('shareCloseTexts', () => {
  afterEach(() => {
    delete bridgeHolder()[link.closeTextsGlobal];
  });

  it.each(Object.keys(LanguageTables))('hands the shell every text of its close question in %s', async (code) => {
    const { platform } = await load({ ua: UA.linux, bridge: true });
    const table = LanguageTables[code];
    platform.shareCloseTexts((key) => String(table[key]));
    const shared = bridgeHolder()[link.closeTextsGlobal] as Record<string, unknown>;
    // The shell reads these names; each must be a text of the table, not a missing key.
    expect(Object.keys(shared).sort()).toEqual([...platform.CLOSE_TEXT_KEYS].sort());
    for (const key of platform.CLOSE_TEXT_KEYS) {
      expect(typeof table[key]).toBe('string');
      expect(shared[key]).toBe(table[key]);
    }
  });

  it('replaces the texts when the language changes, and the page cannot change them in place', async () => {
    const { platform } = await load({ ua: UA.linux, bridge: true });
    platform.shareCloseTexts((key) => `en ${key}`);
    platform.shareCloseTexts((key) => `de ${key}`);
    const shared = bridgeHolder()[link.closeTextsGlobal] as Record<string, string>;
    expect(shared.closeWait).toBe('de closeWait');
    expect(Object.isFrozen(shared)).toBe(true);
  });
});

describe('openExternal and quitApp', () => {
  it('opens through the opener plugin in the shell, with only the url', async () => {
    const { platform, invoke } = await load({ ua: UA.linux, bridge: true });
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await platform.openExternal('https://example.org/a?b=1');
    expect(invoke).toHaveBeenCalledWith('plugin:opener|open_url', { url: 'https://example.org/a?b=1' }, undefined);
    expect(open).not.toHaveBeenCalled();
  });

  it('opens a new window without opener or referrer in a browser', async () => {
    const { platform } = await load({ ua: UA.windows });
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await platform.openExternal('https://example.org/');
    expect(open).toHaveBeenCalledWith('https://example.org/', '_blank', 'noopener,noreferrer');
  });

  it('never rejects', async () => {
    const shell = await load({ ua: UA.linux, bridge: true, invoke: () => Promise.reject('Not allowed to open url x') });
    await expect(shell.platform.openExternal('file:///etc/passwd')).resolves.toBeUndefined();
    const browser = await load({ ua: UA.windows });
    vi.spyOn(window, 'open').mockImplementation(() => {
      throw new Error('blocked');
    });
    await expect(browser.platform.openExternal('https://example.org/')).resolves.toBeUndefined();
  });

  it.each([
    ['answers', async () => null],
    ['rejects', () => Promise.reject(new Error('refused'))],
    [
      'throws',
      () => {
        throw new Error('gone');
      },
    ],
  ])('quitApp invokes quit once and ignores a bridge that %s', async (_name, answer) => {
    const { platform, invoke } = await load({ ua: UA.android, bridge: true, invoke: answer });
    expect(() => platform.quitApp()).not.toThrow();
    await Promise.resolve();
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('quit', {}, undefined);
  });
});

describe('suppressZoomGestures', () => {
  const touch = (fingers: number) => {
    const e = new Event('touchmove', { cancelable: true, bubbles: true });
    define(e, 'touches', { length: fingers });
    return e;
  };
  const key = (k: string, mods: KeyboardEventInit = {}) =>
    new KeyboardEvent('keydown', { key: k, cancelable: true, bubbles: true, ...mods });

  it.each<[string, () => Event, boolean]>([
    ['gesturestart', () => new Event('gesturestart', { cancelable: true }), true],
    ['gesturechange', () => new Event('gesturechange', { cancelable: true }), true],
    ['gestureend', () => new Event('gestureend', { cancelable: true }), true],
    ['two-finger pinch', () => touch(2), true],
    ['one-finger drag', () => touch(1), false],
    ['Ctrl+wheel', () => new WheelEvent('wheel', { ctrlKey: true, cancelable: true }), true],
    ['plain wheel', () => new WheelEvent('wheel', { cancelable: true }), false],
    ['Ctrl+"+"', () => key('+', { ctrlKey: true }), true],
    ['Ctrl+"="', () => key('=', { ctrlKey: true }), true],
    ['Ctrl+"-"', () => key('-', { ctrlKey: true }), true],
    ['Ctrl+"_"', () => key('_', { ctrlKey: true }), true],
    ['Ctrl+"0"', () => key('0', { ctrlKey: true }), true],
    ['Meta+"0"', () => key('0', { metaKey: true }), true],
    ['Ctrl+numpad Add', () => key('Add', { ctrlKey: true }), true],
    ['Ctrl+numpad Subtract', () => key('Subtract', { ctrlKey: true }), true],
    ['"+" alone', () => key('+'), false],
    ['Shift+"+"', () => key('+', { shiftKey: true }), false],
    ['Ctrl+"1"', () => key('1', { ctrlKey: true }), false],
    ['Ctrl+"o"', () => key('o', { ctrlKey: true }), false],
  ])('%s cancelled: %s', async (_name, make, cancelled) => {
    const { platform } = await load({ ua: UA.linux, bridge: true });
    platform.suppressZoomGestures();
    const e = make();
    // Dispatched on the body so that the listeners on the document see it bubble up.
    (e.bubbles ? document.body : document).dispatchEvent(e);
    expect(e.defaultPrevented).toBe(cancelled);
  });
});

describe('usableScreenSize', () => {
  function insets(top: string, right: string, bottom: string, left: string) {
    // The test DOM knows no env(); only the probe's style is asked for.
    return vi
      .spyOn(window, 'getComputedStyle')
      .mockImplementation(
        () => ({ paddingTop: top, paddingRight: right, paddingBottom: bottom, paddingLeft: left }) as CSSStyleDeclaration,
      );
  }
  function sizes(screenW: number, screenH: number, innerW: number, innerH: number) {
    define(window.screen, 'width', screenW);
    define(window.screen, 'height', screenH);
    define(window, 'innerWidth', innerW);
    define(window, 'innerHeight', innerH);
  }

  it.each([
    ['desktop: the whole screen, not a small window', UA.linux, ['0px', '0px', '0px', '0px'], { w: 1920, h: 1080 }],
    ['desktop with insets', UA.mac, ['30px', '10px', '20px', '5px'], { w: 1905, h: 1030 }],
    ['mobile: the window less the insets', UA.iphone, ['47px', '0px', '34px', '0px'], { w: 390, h: 763 }],
    ['values that do not parse count as 0', UA.android, ['', 'auto', '12.5px', 'env(x)'], { w: 390, h: 831.5 }],
  ])('%s', async (_name, ua, [t, r, b, l], expected) => {
    const { platform } = await load({ ua, bridge: true });
    sizes(1920, 1080, 390, 844);
    insets(t, r, b, l);
    const before = document.body.childElementCount;
    expect(platform.usableScreenSize()).toEqual(expected);
    expect(document.body.childElementCount).toBe(before);
  });
});

describe('listeners for the ads module', () => {
  it('falls back to the camel-case registration when the first is refused', async () => {
    const { platform, invoke } = await load({
      ua: UA.android,
      bridge: true,
      invoke: async (command) => {
        if (command.endsWith('|register_listener')) throw new Error('unknown command');
        return null;
      },
    });
    const listener = await platform.addPluginListener('placard', 'loaded', () => undefined);
    expect(invoke.mock.calls.map((c) => c[0])).toEqual(['plugin:placard|register_listener', 'plugin:placard|registerListener']);
    expect(invoke.mock.calls[1][1]).toEqual({ event: 'loaded', handler: listener.handler });
    await listener.unregister();
    expect(invoke).toHaveBeenLastCalledWith('plugin:placard|remove_listener', { event: 'loaded', handler: listener.handler }, undefined);
  });

  it('registers once when the first registration works, and rejects when both fail', async () => {
    const ok = await load({ ua: UA.android, bridge: true });
    await ok.platform.addPluginListener('placard', 'loaded', () => undefined);
    expect(ok.invoke).toHaveBeenCalledTimes(1);
    const bad = await load({ ua: UA.android, bridge: true, invoke: () => Promise.reject(new Error('no')) });
    await expect(bad.platform.addPluginListener('placard', 'loaded', () => undefined)).rejects.toThrow('no');
  });

  it('listens for an application event and stops listening', async () => {
    const { platform, invoke, handlers } = await load({ ua: UA.linux, bridge: true, invoke: async () => 7 });
    const seen: unknown[] = [];
    const unlisten = await platform.listen<{ platform: string }>('admob://initialized', (e) => seen.push(e.payload));
    const [, args] = invoke.mock.calls[0] as [string, { event: string; handler: number }];
    expect(invoke.mock.calls[0][0]).toBe('plugin:event|listen');
    expect(args.event).toBe('admob://initialized');
    handlers.get(args.handler)?.({ event: 'admob://initialized', id: 7, payload: { platform: 'linux' } });
    expect(seen).toEqual([{ platform: 'linux' }]);
    await unlisten();
    expect(invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', { event: 'admob://initialized', eventId: 7 }, undefined);
  });

  it('tells the window\'s own full-screen changes to a handler, for this window only, until stopped', async () => {
    const { platform, invoke, handlers } = await load({ ua: UA.linux, bridge: true, invoke: async () => 3 });
    const seen: boolean[] = [];
    const stop = platform.onWindowFullscreen((on) => seen.push(on));
    await Promise.resolve();
    const [command, args] = invoke.mock.calls[0] as [string, { event: string; handler: number }];
    expect([command, args.event]).toEqual(['plugin:event|listen', link.windowStateEvent]);
    const tell = (payload: unknown) => handlers.get(args.handler)?.({ event: link.windowStateEvent, id: 3, payload });
    for (const payload of [
      { label: 'main', fullscreen: true },
      { label: 'other', fullscreen: false },
      { label: 'main', fullscreen: 'no' },
      null,
      { label: 'main', fullscreen: false },
    ]) tell(payload);
    expect(seen).toEqual([true, false]);
    await new Promise((r) => setTimeout(r, 0));
    stop();
    tell({ label: 'main', fullscreen: true });
    expect(seen).toEqual([true, false]);
    expect(invoke).toHaveBeenLastCalledWith('plugin:event|unlisten', { event: link.windowStateEvent, eventId: 3 }, undefined);
  });

  it('tells nothing in a browser, where the document\'s own full screen is all there is', async () => {
    const { platform, invoke } = await load({ ua: UA.linux, bridge: false });
    platform.onWindowFullscreen(() => undefined)();
    expect(invoke).not.toHaveBeenCalled();
  });
});
