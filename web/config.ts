// Configuration values of the page.

/** The site's domain name: the Open dialog's link and the video watermark. */
export const siteDomain = 'brevino.app';

/** Banner ad units of the maker's ad account, used by the shell's mobile builds. */
export const bannerAdUnitIds = { ios: 'ca-app-pub-4816302759184026/3057914268', android: 'ca-app-pub-4816302759184026/8620475391' };
/** Where the web ad network's script comes from (browser deployments only). */
export const webAdScriptOrigin = 'https://pagead2.googlesyndication.com';
/** The web ad network's client and slot: empty, so no web ads in this build. */
export const webAdClient = '';
export const webAdSlot = '';
