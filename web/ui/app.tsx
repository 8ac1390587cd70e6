// The root view: the open song and its variants, the settings, the transport,
// the overlays and the messages.

import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SongDocument } from '../package';
import { hideUnusedDuplicates, localizeName, pickLocalized } from '../instrument';
import { useSettings, isLargeScreen } from './settings';
import { TopBar } from './top-bar';
import { SettingsPanel } from './settings-panel';
import { FileInput, OpenDialog } from './open-dialog';
import { useLoop } from './loop';
import { useShortcuts } from './shortcuts';
import { Messages, bannerWanted, saveToast, useToast } from './messages';
import { lookOf } from './stage';
import { PlayerFooter } from './footer';
import { useTransport } from './use-transport';
import type { EngineFactory } from './use-transport';
import { libraryLink, useSong } from './use-song';
import { useZoomChoice } from './zoom';
import { StageArea } from './stage-area';
import { useAccount } from './use-account';
import { AccountSection } from './account-section';
import { LibraryDialog } from './library-dialog';
import { inShell } from '../platform';
import { setBannerShown, webAdsEnabled } from './ad-placement';
import { WebBanner } from './web-banner';
import { useVideoRecording } from './use-recording';
import type { RecordingRoads } from './use-recording';

/** The song with the auxiliary rows that no event of their hand presses left out. */
function withoutUnusedDuplicates(doc: SongDocument): SongDocument {
  return { ...doc, instrument: hideUnusedDuplicates(doc.instrument, doc.score.events) };
}

export interface AppProps {
  /** Makes the playback engine; the page's own by default. */
  createEngine?: EngineFactory;
  /** How videos are recorded and saved; the web view's own by default. */
  recording?: RecordingRoads;
}

export function App({ createEngine, recording }: AppProps = {}) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const { settings, update } = useSettings();
  const song = useSong();
  const { current, plan } = song;
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [openDialogOpen, setOpenDialogOpen] = useState(false);
  const [libraryOpen, setLibraryOpen] = useState(false);
  const account = useAccount(!libraryLink);
  const fileInput = useRef<HTMLInputElement>(null);

  const shown = useMemo(
    () => (current && !settings.duplicates ? withoutUnusedDuplicates(current) : current),
    [current, settings.duplicates],
  );
  const transport = useTransport({ plan, settings, createEngine });
  const { playing, immersiveActive, countdown } = transport;
  const zoom = useZoomChoice(shown, settings, update, playing);
  const loop = useLoop(plan, transport);
  const { toast, showToast, dismissToast } = useToast();
  const canRecord = useVideoRecording(playing, settings, transport.engine, (outcome) => {
    const { text, error } = saveToast(t, outcome);
    showToast(text, error);
  }, recording);

  useShortcuts(
    { hasSong: !!current, openDialogOpen, libraryOpen },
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

  // An open loop dialog shows the staff while stopped, so the bar being picked can be seen.
  const staff = (settings.staff && (isLargeScreen || immersiveActive)) || (loop.loopDialog !== null && !playing);
  const caption = settings.record && settings.caption ? { title: song.captionTitle.trim(), site: settings.siteName.trim() } : null;
  const look = lookOf(settings, { staff, caption, zoom: immersiveActive && !zoom.choosing ? zoom.area : null });
  const adSpace = bannerWanted({ playing, countdown, settingsOpen, openDialogOpen, libraryOpen });

  // The banner follows the wanted state from the first render on; on the desktop this does nothing.
  useEffect(() => {
    void setBannerShown(adSpace);
  }, [adSpace]);

  const rootClass = ['app', immersiveActive && 'immersed', adSpace && 'ad-space', webAdsEnabled && 'ad-web']
    .filter(Boolean)
    .join(' ');
  return (
    <div className={rootClass}>
      <TopBar
        title={current ? pickLocalized(current.manifest.meta.title, language) : t('appTitle')}
        subtitle={current ? localizeName(current.instrument.name, language) : ''}
        demos={settings.demos}
        settingsOpen={settingsOpen}
        libraryAvailable={account.library}
        libraryLink={libraryLink}
        onOpen={() => setOpenDialogOpen(true)}
        onLibrary={() => setLibraryOpen(true)}
        onDemo={(name) => void song.openDemo(name)}
        onSettings={() => setSettingsOpen((v) => !v)}
      />
      {settingsOpen && (
        <SettingsPanel
          variants={song.variants}
          variantIndex={song.variantIndex}
          language={language}
          onVariant={song.setVariantIndex}
          onClose={() => setSettingsOpen(false)}
          settings={settings}
          update={update}
          hasSong={!!shown}
          zoomStored={!!zoom.area}
          onChooseZoom={() => {
            setSettingsOpen(false);
            zoom.setChoosing(true);
          }}
          onResetZoom={() => zoom.store(null)}
          canRecord={canRecord}
          captionTitle={song.captionTitle}
          onCaptionTitle={song.setCaptionTitle}
          account={
            inShell && !libraryLink ? (
              <AccountSection info={account.info} checked={account.checked} onChange={() => void account.check()} onSignOut={() => void account.signOut()} />
            ) : undefined
          }
        />
      )}
      {openDialogOpen && <OpenDialog onClose={() => setOpenDialogOpen(false)} onChoose={() => fileInput.current?.click()} />}
      {libraryOpen && (
        <LibraryDialog
          onClose={() => setLibraryOpen(false)}
          onPiece={(bytes, title) => {
            setLibraryOpen(false);
            void song.openBytes(bytes, title);
          }}
          onLocked={() => {
            setLibraryOpen(false);
            account.locked();
            void account.check();
          }}
        />
      )}
      <FileInput
        inputRef={fileInput}
        onFile={(file) => {
          setOpenDialogOpen(false);
          void song.openFile(file);
        }}
      />
      <Messages loadError={song.loadError} audioFailed={transport.audioFailed} warningCount={song.warningCount} toast={toast} onDismissToast={dismissToast} />
      <StageArea
        shown={shown}
        instrument={current && current.instrument}
        plan={plan}
        transport={transport}
        loopRange={loop.loopRange}
        look={look}
        recordStaff={settings.staff}
        zoom={zoom}
        empty={!song.song && song.loadError === null}
        recording={playing && settings.record && canRecord}
        language={language}
      />
      {plan && <PlayerFooter plan={plan} transport={transport} loop={loop} settings={settings} update={update} />}
      <WebBanner show={adSpace} />
    </div>
  );
}
