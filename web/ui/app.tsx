// The root view: the open song and its variants, the settings, the transport,
// the overlays and the messages.

import { useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { localizeName, pickLocalized } from '../instrument';
import { typedFields, useSettings } from './settings-store';
import { TopBar } from './top-bar';
import { FileInput, OpenDialog } from './open-dialog';
import { useLoop } from './loop';
import { Messages, saveToast, useToast } from './messages';
import { lookOf } from './stage';
import { PlayerFooter } from './footer';
import { useTransport } from './use-transport';
import type { EngineFactory } from './use-transport';
import { libraryLink, useSong } from './use-song';
import { useZoomChoice } from './zoom';
import { StageArea } from './stage-area';
import { useAccount } from './use-account';
import { WebBanner } from './web-banner';
import { focusPage } from './focus';
import { useVideoRecording } from './use-recording';
import type { RecordingRoads } from './use-recording';
import { useOverlays } from './overlays';
import { staffShown, useShownDocument } from './shown-song';
import { usePlayerShortcuts } from './player-shortcuts';
import { useAdSpace } from './ad-space';
import { SettingsOverlay } from './settings-overlay';
import { LibraryOverlay } from './library-overlay';

export interface AppProps {
  /** Makes the playback engine; the page's own by default. */
  createEngine?: EngineFactory;
  /** How videos are recorded and saved; the web view's own by default. */
  recording?: RecordingRoads;
}

export function App({ createEngine, recording }: AppProps = {}) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  // A typed text renders only its field and the stage's caption, not the whole App.
  const { settings, update, store } = useSettings(typedFields);
  const song = useSong();
  const { current, plan } = song;
  const o = useOverlays();
  const account = useAccount(!libraryLink);
  const fileInput = useRef<HTMLInputElement>(null);
  const shown = useShownDocument(current, settings.duplicates);
  const transport = useTransport({ plan, settings, createEngine });
  const { playing, immersiveActive, countdown } = transport;
  const zoom = useZoomChoice(shown, settings, update, playing);
  const loop = useLoop(plan, transport);
  const { toast, showToast, dismissToast } = useToast();
  const { canRecord, finishing, cut } = useVideoRecording(playing, settings, transport.engine, (outcome) => {
    const { text, error } = saveToast(t, outcome);
    showToast(text, error);
  }, recording);
  usePlayerShortcuts(!!current, o, transport, loop, settings, update);
  const staff = staffShown(settings, immersiveActive, loop.loopDialog !== null, playing);
  const look = lookOf(settings, { staff, caption: null, zoom: immersiveActive && !zoom.choosing ? zoom.area : null });
  const { adSpace, rootClass } = useAdSpace(o, playing, countdown, immersiveActive);
  // A full-window overlay hides the page under it (immersive play hides the overlays instead).
  const covered = (o.settingsOpen || o.openDialogOpen || o.libraryOpen) && !immersiveActive;

  return (
    <div className={covered ? `${rootClass} covered` : rootClass}>
      <TopBar
        title={current ? pickLocalized(current.manifest.meta.title, language) : t('appTitle')}
        subtitle={current ? localizeName(current.instrument.name, language) : ''}
        demos={settings.demos}
        settingsOpen={o.settingsOpen}
        libraryAvailable={account.library}
        libraryLink={libraryLink}
        onOpen={() => o.setOpenDialogOpen(true)}
        onLibrary={() => o.setLibraryOpen(true)}
        onDemo={(name) => void song.openDemo(name)}
        onSettings={() => o.setSettingsOpen((v) => !v)}
      />
      {o.settingsOpen && (
        <SettingsOverlay {...{ o, song, shown, settings, update, store, zoom, canRecord, account, language }} />
      )}
      {o.openDialogOpen && <OpenDialog onClose={() => o.setOpenDialogOpen(false)} onChoose={() => fileInput.current?.click()} />}
      {o.libraryOpen && <LibraryOverlay o={o} song={song} account={account} />}
      <FileInput
        inputRef={fileInput}
        onFile={(file) => {
          focusPage();
          o.setOpenDialogOpen(false);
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
        caption={settings.record && settings.caption ? { title: song.captionTitle, store } : null}
        recordStaff={settings.staff}
        zoom={zoom}
        empty={!song.song && song.loadError === null}
        recording={finishing ? 'finishing' : playing && settings.record && canRecord && !cut}
        language={language}
        covered={covered}
      />
      {plan && <PlayerFooter plan={plan} transport={transport} loop={loop} settings={settings} update={update} />}
      <WebBanner show={adSpace} />
    </div>
  );
}
