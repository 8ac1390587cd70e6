// Whether and how the page shows a banner ad: through the ads bridge in the shell's mobile
// builds, through the web ad network's element in a browser deployment, never on the desktop.
import { bannerAdUnitIds, webAdClient, webAdSlot } from '../config';
import { inShell, isIOS, isMobile, shellBridge } from '../platform';
import type { AdMobApi } from '../../plugins/placard/api/index';

/** The web road needs a well-formed client and slot, and a page outside the shell. */
export function webAdsAllowed(inShellNow: boolean, client: string, slot: string): boolean {
  return !inShellNow && /^ca-pub-\d{10,20}$/.test(client) && /^\d{6,20}$/.test(slot);
}

export const webAdsEnabled: boolean = webAdsAllowed(inShell, webAdClient, webAdSlot);
export const adsEnabled: boolean = webAdsEnabled || (isMobile && inShell);

let adsApi: Promise<AdMobApi | undefined> | undefined;
let stepChain: Promise<void> = Promise.resolve();
let wantedShown = false;

async function initialiseAds(): Promise<AdMobApi | undefined> {
  if (!isMobile || !shellBridge()) return undefined;
  try {
    const { AdMob } = await import('../../plugins/placard/api/index');
    await AdMob.initialize({ isTesting: false });
    await AdMob.configure({ adUnitIds: { banner: isIOS ? bannerAdUnitIds.ios : bannerAdUnitIds.android } });
    if (isIOS) await AdMob.requestTrackingAuthorization();
    return AdMob;
  } catch {
    // Ads stay off for the rest of the page's life; the user is not told.
    return undefined;
  }
}

/** The ads web API, initialised and configured once; nothing where there are no ads or they failed. */
export function loadAdsApi(): Promise<AdMobApi | undefined> {
  adsApi ??= initialiseAds();
  return adsApi;
}

/**
 * Asks for the banner shown or hidden. Steps run one after another; each reads the latest wanted
 * state when it runs, so a burst of changes ends in the last one. Resolves when this step ran.
 */
export function setBannerShown(wanted: boolean): Promise<void> {
  if (!isMobile) return Promise.resolve();
  wantedShown = wanted;
  stepChain = stepChain.then(async () => {
    const api = await loadAdsApi();
    if (!api) return;
    try {
      if (wantedShown) await api.showBanner({ position: 'bottom', size: 'banner' });
      else await api.hideBanner();
    } catch {
      // The next change tries again.
    }
  });
  return stepChain;
}
