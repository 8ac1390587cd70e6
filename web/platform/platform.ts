// Where the page runs and the few ways it reaches the native shell.
import link from '../../shell/ipc/link.json';

/**
 * A body the shell takes as it is made: writes at their places, one settled before the
 * next; then one command takes it (given as that command's arguments), or it is dropped.
 */
export interface ShellUpload {
  write(bytes: Uint8Array, position: number): Promise<void>;
  /** The body ends here, short of its furthest write. */
  end(length: number): void;
  drop(): Promise<void>;
}

/** Argument of a shell command: a JSON object, or raw bytes (or a Blob of them, or an upload) sent as the request body. */
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array | Blob | ShellUpload;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

/** What the page needs from the bridge object the shell injects. */
export interface ShellBridge {
  invoke(command: string, args: InvokeArgs, options?: InvokeOptions): Promise<unknown>;
  openUpload?(): ShellUpload;
  metadata?: { currentWindow?: { label?: string } };
  /** Turns a page function into an id that native code can call back; needed by listeners. */
  transformCallback?(callback: (message: unknown) => void, once?: boolean): number;
  /** The page's configuration, compiled into the shell. */
  config?: { accountServiceOrigin?: string };
}

// The bridge's global name is shared with the shell through link.json.
export function shellBridge(): ShellBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  return (window as unknown as Record<string, ShellBridge | undefined>)[link.bridgeGlobal] ?? undefined;
}

export interface PlatformFlags {
  inShell: boolean;
  isAndroid: boolean;
  isIOS: boolean;
  isMobile: boolean;
  isMacDesktop: boolean;
  isAndroidShell: boolean;
}

function computeFlags(): PlatformFlags {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  const ua = nav?.userAgent ?? '';
  const inShell = shellBridge() !== undefined;
  const isAndroid = /android/i.test(ua);
  // Tablets that present a desktop Mac user agent give themselves away by touch.
  const isIOS = /iphone|ipad|ipod/i.test(ua) || (ua.includes('Macintosh') && (nav?.maxTouchPoints ?? 0) > 1);
  return {
    inShell,
    isAndroid,
    isIOS,
    isMobile: isAndroid || isIOS,
    isMacDesktop: ua.includes('Macintosh') && !isIOS,
    isAndroidShell: inShell && isAndroid,
  };
}

// Computed once: a bridge that appears or goes away later does not change the answers.
export const PlatformFlags: PlatformFlags = Object.freeze(computeFlags());
export const { inShell, isAndroid, isIOS, isMobile, isMacDesktop, isAndroidShell } = PlatformFlags;

/** The page's only way into the shell; the bridge's promise is returned as it is. */
export function invoke<T = unknown>(command: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  const bridge = shellBridge();
  if (!bridge) return Promise.reject(new Error(`No shell to run ${command}`));
  return bridge.invoke(command, args, options) as Promise<T>;
}

/** A new upload to the shell; none in a browser. */
export function openShellUpload(): ShellUpload | null {
  return shellBridge()?.openUpload?.() ?? null;
}

/** The account service's origin without a trailing "/"; empty in a browser, where requests stay on the page's origin. */
export function accountServiceOrigin(): string {
  if (!inShell) return '';
  const origin = shellBridge()?.config?.accountServiceOrigin ?? '';
  return origin.endsWith('/') ? origin.slice(0, -1) : origin;
}

function windowLabel(): string {
  return shellBridge()?.metadata?.currentWindow?.label ?? 'main';
}

/** Immersive full screen on or off; never rejects, and the caller keeps its own state. */
export async function setAppFullscreen(on: boolean): Promise<void> {
  try {
    // Mobile builds are full screen already.
    if (isMobile) return;
    if (inShell) {
      const command = isMacDesktop ? 'plugin:window|set_simple_fullscreen' : 'plugin:window|set_fullscreen';
      await invoke(command, { label: windowLabel(), value: on });
      return;
    }
    if (on && !document.fullscreenElement) await document.documentElement.requestFullscreen();
    else if (!on && document.fullscreenElement) await document.exitFullscreen();
  } catch {
    // A refused command or a browser that says no changes nothing for the page.
  }
}

/** Ends the application; nobody waits for the answer. */
export function quitApp(): void {
  try {
    invoke('quit', {}).catch(() => undefined);
  } catch {
    // The bridge itself may throw; quitting is best effort.
  }
}

/** The message keys of the question the shell asks when a close would cut a take short. */
export const CLOSE_TEXT_KEYS = ['closeUnsaved', 'closeUnsavedDetail', 'closeWait', 'closeGiveUp', 'closeWaiting'] as const;

/**
 * Hands the shell the words of its close question in the interface language; call it
 * again when the language changes. The shell reads them when it asks, so a hung page
 * costs it only its own English.
 */
export function shareCloseTexts(translate: (key: string) => string): void {
  if (typeof window === 'undefined') return;
  const texts = Object.fromEntries(CLOSE_TEXT_KEYS.map((key) => [key, translate(key)]));
  (window as unknown as Record<string, unknown>)[link.closeTextsGlobal] = Object.freeze(texts);
}

/** Opens a URL in the system browser (shell) or a new tab (browser); never rejects. */
export async function openExternal(url: string): Promise<void> {
  try {
    if (inShell) await invoke('plugin:opener|open_url', { url });
    else window.open(url, '_blank', 'noopener,noreferrer');
  } catch {
    // A refused URL or a blocked pop-up is not the user's concern.
  }
}

/** Screen size in CSS pixels less the safe-area insets (the window on mobile). */
export function usableScreenSize(): { w: number; h: number } {
  const probe = document.createElement('div');
  probe.style.cssText =
    'position:fixed;visibility:hidden;pointer-events:none;' +
    'padding:env(safe-area-inset-top) env(safe-area-inset-right) env(safe-area-inset-bottom) env(safe-area-inset-left)';
  document.body.appendChild(probe);
  const style = getComputedStyle(probe);
  const px = (v: string) => {
    const n = parseFloat(v);
    return Number.isFinite(n) ? n : 0;
  };
  const top = px(style.paddingTop);
  const right = px(style.paddingRight);
  const bottom = px(style.paddingBottom);
  const left = px(style.paddingLeft);
  probe.remove();
  const baseW = isMobile ? window.innerWidth : window.screen.width;
  const baseH = isMobile ? window.innerHeight : window.screen.height;
  return { w: baseW - left - right, h: baseH - top - bottom };
}

const zoomKeys = new Set(['+', '=', '-', '_', '0', 'Add', 'Subtract']);
let zoomSuppressed = false;

/** Keeps the page at scale 1: no pinch, no Ctrl+wheel, no Ctrl/Cmd with + - 0. */
export function suppressZoomGestures(): void {
  if (zoomSuppressed || typeof document === 'undefined') return;
  zoomSuppressed = true;
  const active = { passive: false } as const;
  const cancel = (e: Event) => e.preventDefault();
  for (const type of ['gesturestart', 'gesturechange', 'gestureend']) document.addEventListener(type, cancel, active);
  document.addEventListener(
    'touchmove',
    (e: TouchEvent) => {
      if (e.touches.length > 1) e.preventDefault();
    },
    active,
  );
  document.addEventListener(
    'wheel',
    (e: WheelEvent) => {
      if (e.ctrlKey) e.preventDefault();
    },
    active,
  );
  document.addEventListener(
    'keydown',
    (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && zoomKeys.has(e.key)) e.preventDefault();
    },
    active,
  );
}

// Script functions for the ads web API module.

function callbackId(bridge: ShellBridge | undefined, handler: (message: unknown) => void): number {
  if (!bridge?.transformCallback) throw new Error('The shell cannot call the page back');
  return bridge.transformCallback(handler);
}

/** A listener registered with a plugin; `unregister` resolves once the plugin dropped it. */
export interface PluginListener {
  plugin: string;
  event: string;
  handler: number;
  unregister(): Promise<void>;
}

/** Registers a listener for a plugin's own events. */
export async function addPluginListener<T = unknown>(
  plugin: string,
  event: string,
  callback: (payload: T) => void,
): Promise<PluginListener> {
  const handler = callbackId(shellBridge(), callback as (message: unknown) => void);
  const args = { event, handler };
  try {
    await invoke(`plugin:${plugin}|register_listener`, args);
  } catch {
    // Some plugins take the command's name in camel case.
    await invoke(`plugin:${plugin}|registerListener`, args);
  }
  return {
    plugin,
    event,
    handler,
    unregister: async () => {
      await invoke(`plugin:${plugin}|remove_listener`, { event, handler });
    },
  };
}

/** One delivery of an application-wide event. */
export interface AppEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => Promise<void>;

/** Listens for an application-wide event; resolves with the function that stops listening. */
export async function listen<T = unknown>(event: string, handler: (event: AppEvent<T>) => void): Promise<UnlistenFn> {
  const id = callbackId(shellBridge(), handler as (message: unknown) => void);
  const eventId = await invoke<number>('plugin:event|listen', { event, handler: id });
  return async () => {
    await invoke('plugin:event|unlisten', { event, eventId });
  };
}

/**
 * Calls `handler` with the window's own full-screen state whenever it changes, whoever
 * changed it (the page, a key of the window manager); in the shell only. Returns the
 * function that stops it.
 */
export function onWindowFullscreen(handler: (fullscreen: boolean) => void): () => void {
  if (!inShell) return () => {};
  let stopped = false;
  let unlisten: UnlistenFn | null = null;
  const label = windowLabel();
  const told = (event: AppEvent<{ label?: unknown; fullscreen?: unknown } | null>) => {
    const p = event.payload;
    if (!stopped && p && p.label === label && typeof p.fullscreen === 'boolean') handler(p.fullscreen);
  };
  const quietly = (u: UnlistenFn) => void u().catch(() => undefined);
  try {
    listen(link.windowStateEvent, told).then(
      (u) => (stopped ? quietly(u) : (unlisten = u)),
      () => undefined,
    );
  } catch {
    // A bridge that cannot call the page back tells it nothing; full screen is then only the page's own.
  }
  return () => {
    stopped = true;
    if (unlisten) quietly(unlisten);
  };
}
