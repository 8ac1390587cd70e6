// Configuration values of the page.

/** The site's domain name: the Open dialog's link and the video watermark. */
export const siteDomain = 'brevino.app';
