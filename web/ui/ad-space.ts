// The room left for an ad banner, and the root element's classes that follow it.

import { useEffect } from 'react';
import { bannerWanted } from './messages';
import { setBannerShown, webAdsEnabled } from './ad-placement';
import type { Overlays } from './overlays';

/** Whether room is left for a banner, which follows it from the first render on; the root's classes. */
export function useAdSpace(o: Overlays, playing: boolean, countdown: number | null, immersed: boolean): { adSpace: boolean; rootClass: string } {
  const adSpace = bannerWanted({ playing, countdown, settingsOpen: o.settingsOpen, openDialogOpen: o.openDialogOpen, libraryOpen: o.libraryOpen });
  // On the desktop this does nothing.
  useEffect(() => {
    void setBannerShown(adSpace);
  }, [adSpace]);
  const rootClass = ['app', immersed && 'immersed', adSpace && 'ad-space', webAdsEnabled && 'ad-web'].filter(Boolean).join(' ');
  return { adSpace, rootClass };
}
