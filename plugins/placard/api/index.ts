// Web API of the ads bridge: one method per bridge command, errors carrying the bridge's code.
// The page loads this module on demand, only where ads exist (the shell's mobile builds).
import { addPluginListener, invoke, listen } from '../../../web/platform';

export const pluginName = 'placard';

export type Platform = 'android' | 'ios' | 'windows' | 'macos' | 'linux';
export type ConsentStatus = 'unknown' | 'required' | 'notRequired' | 'obtained';
export type TrackingStatus = 'notDetermined' | 'restricted' | 'denied' | 'authorized' | 'notAvailable';
export type BannerPosition = 'top' | 'bottom';
export type BannerSize = 'banner' | 'largeBanner' | 'mediumRectangle' | 'fullBanner' | 'leaderboard' | 'adaptive';

export interface AdMobConfig {
  appId?: string | null;
  androidAppId?: string | null;
  iosAppId?: string | null;
  isTesting?: boolean;
  initializeOnStartup?: boolean;
  requestTrackingAuthorization?: boolean;
  automaticallyRequestConsent?: boolean;
  debug?: boolean;
}
export interface AdUnitIds {
  banner?: string | null;
  interstitial?: string | null;
  rewarded?: string | null;
}
export interface ConfigureOptions {
  adUnitIds?: AdUnitIds;
}
export interface LoadAdOptions {
  adUnitId?: string | null;
}
export interface ShowBannerOptions {
  adUnitId?: string | null;
  position?: BannerPosition | null;
  size?: BannerSize | null;
}
export interface SetBannerPositionOptions {
  position: BannerPosition;
}
export interface InitializeResult {
  initialized: boolean;
  platform: Platform;
  testing: boolean;
}
export interface PluginStatus {
  initialized: boolean;
  platform: Platform;
  testing: boolean;
  consentStatus: ConsentStatus;
  trackingStatus: TrackingStatus;
  interstitialReady: boolean;
  rewardedReady: boolean;
  bannerVisible: boolean;
}

/** A failure of the bridge, with its upper-case code ("NATIVE_ERROR" for errors of other origin). */
export class AdMobError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'AdMobError';
    this.code = code;
  }
}

export function isAdMobError(value: unknown): value is AdMobError {
  return value instanceof AdMobError;
}

/** The bridge's {code, message} keeps both; the shell's plain-text refusals become NATIVE_ERROR. */
export function toAdMobError(value: unknown): AdMobError {
  if (value instanceof AdMobError) return value;
  if (typeof value === 'object' && value !== null) {
    const { code, message } = value as { code?: unknown; message?: unknown };
    if (typeof code === 'string') return new AdMobError(code, typeof message === 'string' ? message : String(value));
    if (typeof message === 'string') return new AdMobError('NATIVE_ERROR', message);
  }
  if (typeof value === 'string' && value !== '') return new AdMobError('NATIVE_ERROR', value);
  return new AdMobError('NATIVE_ERROR', 'unknown AdMob plugin error');
}

async function call<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  try {
    return await invoke<T>(`plugin:${pluginName}|${command}`, args);
  } catch (error) {
    throw toAdMobError(error);
  }
}

// Set by the first `on` that gets an answer, then kept for the page's life.
let supported: boolean | undefined;

async function isSupportedOnce(): Promise<boolean> {
  if (supported !== undefined) return supported;
  let answer: boolean;
  try {
    answer = (await invoke<unknown>(`plugin:${pluginName}|is_supported`)) === true;
  } catch {
    answer = false;
  }
  supported ??= answer;
  return supported;
}

const statusOf = <T>(answer: { status: T }): T => answer.status;

export const AdMob = {
  initialize: (options?: AdMobConfig | null) => call<InitializeResult>('initialize', { options: options ?? {} }),
  configure: (options?: ConfigureOptions) => call<null>('configure', { options }),
  isSupported: () => call<boolean>('is_supported'),
  getStatus: () => call<PluginStatus>('get_status'),
  requestConsent: () => call<unknown>('request_consent'),
  getConsentStatus: async () => statusOf(await call<{ status: ConsentStatus }>('get_consent_status')),
  requestTrackingAuthorization: async () =>
    statusOf(await call<{ status: TrackingStatus }>('request_tracking_authorization')),
  getTrackingAuthorizationStatus: async () =>
    statusOf(await call<{ status: TrackingStatus }>('get_tracking_authorization_status')),
  loadInterstitial: (options?: LoadAdOptions | null) => call<unknown>('load_interstitial', { options: options ?? {} }),
  showInterstitial: () => call<unknown>('show_interstitial'),
  isInterstitialReady: () => call<boolean>('is_interstitial_ready'),
  destroyInterstitial: () => call<unknown>('destroy_interstitial'),
  loadRewarded: (options?: LoadAdOptions | null) => call<unknown>('load_rewarded', { options: options ?? {} }),
  showRewarded: () => call<unknown>('show_rewarded'),
  isRewardedReady: () => call<boolean>('is_rewarded_ready'),
  destroyRewarded: () => call<unknown>('destroy_rewarded'),
  showBanner: (options?: ShowBannerOptions | null) => call<unknown>('show_banner', { options: options ?? {} }),
  hideBanner: () => call<unknown>('hide_banner'),
  isBannerVisible: () => call<boolean>('is_banner_visible'),
  setBannerPosition: (options?: SetBannerPositionOptions) => call<unknown>('set_banner_position', { options }),
  destroyBanner: () => call<unknown>('destroy_banner'),
  destroy: () => call<null>('destroy'),

  /** Subscribes to a bridge event; resolves with the function that ends the subscription. */
  async on<T = unknown>(event: string, callback: (payload: T) => void): Promise<() => Promise<void>> {
    if (await isSupportedOnce()) {
      // Registered with the bridge itself, whose listener commands the capability grants.
      const listener = await addPluginListener<T>(pluginName, event, callback);
      return () => listener.unregister();
    }
    const unlisten = await listen<T>(event, (e) => callback(e.payload));
    return () => unlisten();
  },
};

export type AdMobApi = typeof AdMob;

export default AdMob;
