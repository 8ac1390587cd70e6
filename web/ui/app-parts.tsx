// The App's pieces of wiring: its overlays and their flags, the settings panel and
// the library dialog wired to the song and the account, the shortcuts wired to the
// transport, the shown document, and the banner's room.

import { useEffect, useMemo, useState } from 'react';
import type { SongDocument } from '../package';
import { hideUnusedDuplicates } from '../instrument';
import { inShell } from '../platform';
import { isLargeScreen, type Settings, type SettingsUpdate } from './settings';
import type { SettingsStore } from './settings-store';
import { SettingsPanel } from './settings-panel';
import { LibraryDialog } from './library-dialog';
import { AccountSection } from './account-section';
import type { AccountControls } from './use-account';
import { libraryLink, type SongControls } from './use-song';
import type { ZoomChoice } from './zoom';
import type { LoopControls } from './loop';
import type { Transport } from './use-transport';
import { useShortcuts } from './shortcuts';
import { bannerWanted } from './messages';
import { setBannerShown, webAdsEnabled } from './ad-placement';
import { focusPage } from './focus';

/** The three overlays, each open or not on its own. */
export function useOverlays() {
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [openDialogOpen, setOpenDialogOpen] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(false);
  return { settingsOpen, setSettingsOpen, openDialogOpen, setOpenDialogOpen, libraryOpen, setLibraryOpen };
}
export type Overlays = ReturnType<typeof useOverlays>;

/** The song with the auxiliary rows that no event of their hand presses left out, unless they are wanted. */
export function useShownDocument(current: SongDocument | null, duplicates: boolean): SongDocument | null {
  return useMemo(
    () => (current && !duplicates ? { ...current, instrument: hideUnusedDuplicates(current.instrument, current.score.events) } : current),
    [current, duplicates],
  );
}

/** The staff on the screen; an open loop dialog shows it while stopped, so the bar being picked can be seen. */
export const staffShown = (s: Settings, immersive: boolean, loopDialogOpen: boolean, playing: boolean): boolean =>
  (s.staff && (isLargeScreen || immersive)) || (loopDialogOpen && !playing);

export function usePlayerShortcuts(
  hasSong: boolean, o: Overlays, transport: Transport, loop: LoopControls, settings: Settings, update: SettingsUpdate,
): void {
  useShortcuts(
    { hasSong, openDialogOpen: o.openDialogOpen, libraryOpen: o.libraryOpen },
    {
      togglePlay: transport.togglePlay,
      barBack: transport.barBack,
      barForward: transport.barForward,
      toStart: transport.toStart,
      loop: loop.loopAction,
      metronome: () => update({ metronome: !settings.metronome }),
      lanes: () => update({ lanes: !settings.lanes }),
    },
  );
}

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

export interface SettingsOverlayProps {
  o: Overlays;
  song: SongControls;
  shown: SongDocument | null;
  settings: Settings;
  update: SettingsUpdate;
  store: SettingsStore;
  zoom: ZoomChoice;
  canRecord: boolean;
  account: AccountControls;
  language: string;
}

/** The settings panel wired to the song, the zoom choice and the account. */
export function SettingsOverlay({ o, song, shown, settings, update, store, zoom, canRecord, account, language }: SettingsOverlayProps) {
  return (
    <SettingsPanel
      variants={song.variants}
      variantIndex={song.variantIndex}
      language={language}
      onVariant={song.setVariantIndex}
      onClose={() => o.setSettingsOpen(false)}
      settings={settings}
      update={update}
      store={store}
      hasSong={!!shown}
      zoomStored={!!zoom.area}
      onChooseZoom={() => {
        o.setSettingsOpen(false);
        zoom.setChoosing(true);
      }}
      onResetZoom={() => zoom.store(null)}
      canRecord={canRecord}
      captionTitle={song.captionTitle}
      onCaptionTitle={song.setCaptionTitle}
      account={
        inShell && !libraryLink ? (
          <AccountSection info={account.info} onChange={() => void account.check()} onSignOut={() => void account.signOut()} />
        ) : undefined
      }
    />
  );
}

/** The library dialog: a piece goes to the song; a refusal for lack of access hides the chip and checks again. */
export function LibraryOverlay({ o, song, account }: { o: Overlays; song: SongControls; account: AccountControls }) {
  return (
    <LibraryDialog
      onClose={() => o.setLibraryOpen(false)}
      onPiece={(bytes, title) => {
        focusPage();
        o.setLibraryOpen(false);
        void song.openBytes(bytes, title);
      }}
      onLocked={() => {
        o.setLibraryOpen(false);
        account.locked();
        void account.check();
      }}
    />
  );
}
