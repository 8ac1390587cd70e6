// The settings panel wired to the song, the zoom choice and the account.

import type { SongDocument } from '../package';
import { inShell } from '../platform';
import type { Settings, SettingsUpdate } from './settings';
import type { SettingsStore } from './settings-store';
import { SettingsPanel } from './settings-panel';
import { AccountSection } from './account-section';
import type { AccountControls } from './use-account';
import { libraryLink, type SongControls } from './use-song';
import type { ZoomChoice } from './zoom';
import type { Overlays } from './overlays';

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
