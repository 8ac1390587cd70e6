// The root view: the open song and its variants, the settings, the transport,
// the overlays and the messages.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SongDocument } from '../package';
import { isPackageError, readPackage, variantList, zipLimits } from '../package';
import type { PlaybackPlan } from '../plan';
import { buildPlan } from '../plan';
import { hideUnusedDuplicates, localizeName, pickLocalized } from '../instrument';
import { languageList, setLanguage } from '../locales';
import { useSettings, isLargeScreen } from './settings';
import { Icon } from './icons';
import { TopBar } from './top-bar';
import { SettingsPanel } from './settings-panel';
import { OpenDialog } from './open-dialog';
import { LoopButton, LoopDialog } from './loop-dialog';
import { loopBounds, useLoop } from './loop';
import { useShortcuts } from './shortcuts';
import { Messages, bannerWanted, useToast } from './messages';
import { Countdown, EmptyText, RecordingBadge, StatusLine, canRecordVideo } from './status-line';
import { Stage } from './stage';
import type { ZoomArea } from './stage';
import { Footer } from './footer';
import { soundAttributes, useTransport } from './use-transport';
import type { EngineFactory } from './use-transport';

const libraryLinkPattern = /^#lib=(\d{1,9})(?:&lang=([a-z]{2}))?$/;

function currentHash(): string {
  try {
    return typeof location !== 'undefined' ? location.hash : '';
  } catch {
    return '';
  }
}

/** The website's bare library link: the hash holds a piece id and nothing else. Never in the shell. */
export const libraryLink: boolean = /^#lib=\d{1,9}$/.test(currentHash());

/** The largest file worth reading: the reader's limit on contents, plus room for the archive's own records. */
export const largestPackageBytes = zipLimits.maxTotalBytes + 1024 * 1024;

/** The caption title of a file: its name without a final package extension, whatever its case. */
export function titleFromFileName(name: string): string {
  return name.replace(/\.brevpack$/i, '');
}

/** The song with the auxiliary rows that no event of their hand presses left out. */
function withoutUnusedDuplicates(doc: SongDocument): SongDocument {
  return { ...doc, instrument: hideUnusedDuplicates(doc.instrument, doc.score.events) };
}

function planOf(doc: SongDocument | null): PlaybackPlan | null {
  if (!doc) return null;
  try {
    return buildPlan(doc);
  } catch {
    return null;
  }
}

export interface AppProps {
  /** Makes the playback engine; the page's own by default. */
  createEngine?: EngineFactory;
}

export function App({ createEngine }: AppProps = {}) {
  const { t, i18n } = useTranslation();
  const language = i18n.language;
  const { settings, update } = useSettings();

  const [song, setSong] = useState<SongDocument | null>(null);
  const [variantIndex, setVariantIndex] = useState(0);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [warningCount, setWarningCount] = useState(0);
  const [captionTitle, setCaptionTitle] = useState('');
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [openDialogOpen, setOpenDialogOpen] = useState(false);
  const [choosingZoom, setChoosingZoom] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  // Only the latest request may show its result: a slow download must not replace a later choice.
  const request = useRef(0);

  const variants = useMemo(() => (song ? variantList(song) : []), [song]);
  const current = variants[variantIndex] ?? variants[0] ?? null;
  const plan = useMemo(() => planOf(current), [current]);
  const shown = useMemo(
    () => (current && !settings.duplicates ? withoutUnusedDuplicates(current) : current),
    [current, settings.duplicates],
  );
  const zoomKey = shown ? `${shown.instrument.id}|${settings.view}` : '';
  const zoomArea: ZoomArea | null = zoomKey && Object.hasOwn(settings.zoomAreas, zoomKey) ? settings.zoomAreas[zoomKey] : null;

  const transport = useTransport({ plan, settings, createEngine });
  const { playing, immersiveActive, countdown } = transport;
  const loop = useLoop(plan, transport);
  const { toast, dismissToast } = useToast();

  useShortcuts(
    { hasSong: !!current, openDialogOpen, libraryOpen: false },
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

  const loadPackage = useCallback(
    (bytes: Uint8Array, fileName?: string) => {
      try {
        const { doc, warnings } = readPackage(bytes);
        setSong(doc);
        setCaptionTitle(fileName !== undefined ? titleFromFileName(fileName) : pickLocalized(doc.manifest.meta.title, i18n.language));
        setVariantIndex(0);
        setWarningCount(warnings.length);
        setLoadError(null);
      } catch (e) {
        setLoadError(isPackageError(e) ? t(`error.${e.code}`, { count: e.issues.length }) : t('error.load'));
      }
    },
    [t, i18n],
  );

  const fetchPackage = useCallback(
    async (url: string, init?: RequestInit) => {
      const mine = ++request.current;
      let bytes: Uint8Array;
      try {
        const response = await fetch(url, init);
        if (!response.ok) throw new Error(`${response.status}`);
        bytes = new Uint8Array(await response.arrayBuffer());
      } catch {
        if (mine === request.current) setLoadError(t('error.load'));
        return;
      }
      if (mine === request.current) loadPackage(bytes);
    },
    [loadPackage, t],
  );

  const openDemo = useCallback((name: string) => fetchPackage(`./demo/${name}.brevpack`), [fetchPackage]);

  const openChosenFile = useCallback(
    async (file: File | null | undefined) => {
      if (!file) return;
      setOpenDialogOpen(false);
      const mine = ++request.current;
      // No package is larger than the contents the reader accepts; reading a huge file
      // whole would only hold the page up for seconds before the same refusal.
      if (file.size > largestPackageBytes) {
        setLoadError(t('error.load'));
        return;
      }
      let bytes: Uint8Array;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch {
        if (mine === request.current) setLoadError(t('error.load'));
        return;
      }
      if (mine === request.current) loadPackage(bytes, file.name);
    },
    [loadPackage, t],
  );

  // The website's library link, followed once at mount.
  useEffect(() => {
    const m = libraryLinkPattern.exec(currentHash());
    if (!m) return;
    const lang = m[2];
    if (lang && languageList.some((l) => l.code === lang)) setLanguage(lang);
    void fetchPackage(`/library/${m[1]}/file`, { credentials: 'same-origin' });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Another document on the stage, full-screen play switched off, or playing: the editor closes.
  useEffect(() => setChoosingZoom(false), [shown]);
  useEffect(() => {
    if (!settings.immersive) setChoosingZoom(false);
  }, [settings.immersive]);
  useEffect(() => {
    if (playing) setChoosingZoom(false);
  }, [playing]);

  const onZoomArea = useCallback(
    (area: ZoomArea | null) => {
      if (!zoomKey) return;
      const areas = { ...settings.zoomAreas };
      if (area) areas[zoomKey] = area;
      else delete areas[zoomKey];
      update({ zoomAreas: areas });
    },
    [zoomKey, settings.zoomAreas, update],
  );

  const title = current ? pickLocalized(current.manifest.meta.title, language) : t('appTitle');
  const subtitle = current ? localizeName(current.instrument.name, language) : '';
  // An open loop dialog shows the staff while stopped, so the bar being picked can be seen.
  const loopDialogOpen = loop.loopDialog !== null;
  const staff = (settings.staff && (isLargeScreen || immersiveActive)) || (loopDialogOpen && !playing);
  const caption = settings.record && settings.caption ? { title: captionTitle.trim(), site: settings.siteName.trim() } : null;
  const canRecord = canRecordVideo();
  const adSpace = bannerWanted({ playing, countdown, settingsOpen, openDialogOpen, libraryOpen: false });

  const rootClass = ['app', immersiveActive && 'immersed', adSpace && 'ad-space'].filter(Boolean).join(' ');
  return (
    <div className={rootClass}>
      <TopBar
        title={title}
        subtitle={subtitle}
        demos={settings.demos}
        settingsOpen={settingsOpen}
        libraryAvailable={false}
        libraryLink={libraryLink}
        onOpen={() => setOpenDialogOpen(true)}
        onLibrary={() => {}}
        onDemo={(name) => void openDemo(name)}
        onSettings={() => setSettingsOpen((v) => !v)}
      />
      {settingsOpen && (
        <SettingsPanel
          variants={variants}
          variantIndex={variants[variantIndex] ? variantIndex : 0}
          language={language}
          onVariant={setVariantIndex}
          onClose={() => setSettingsOpen(false)}
          settings={settings}
          update={update}
          hasSong={!!shown}
          zoomStored={!!zoomArea}
          onChooseZoom={() => {
            setSettingsOpen(false);
            setChoosingZoom(true);
          }}
          onResetZoom={() => onZoomArea(null)}
          canRecord={canRecord}
          captionTitle={captionTitle}
          onCaptionTitle={setCaptionTitle}
        />
      )}
      {openDialogOpen && (
        <OpenDialog onClose={() => setOpenDialogOpen(false)} onChoose={() => fileInput.current?.click()} />
      )}
      <input
        ref={fileInput}
        type="file"
        accept=".brevpack"
        hidden
        data-role="open-file"
        onChange={(e) => {
          const input = e.currentTarget;
          void openChosenFile(input.files?.[0] ?? null);
          // Cleared, so that choosing the same file again loads it again.
          input.value = '';
        }}
      />
      <Messages loadError={loadError} warningCount={warningCount} toast={toast} onDismissToast={dismissToast} />
      <main className="stage-wrap" {...soundAttributes(transport.engine)}>
        {shown && plan && transport.engine ? (
          <>
            <StatusLine
              plan={plan}
              instrument={current ? current.instrument : shown.instrument}
              position={transport.position}
              leftModeId={transport.leftModeId}
              loopRange={loop.loopRange}
              language={language}
            />
            {choosingZoom && (
              <div className="zoom-bar" role="group" aria-label={t('zoomArea')}>
                <span>{t('zoomDrag')}</span>
                <button type="button" className="chip" disabled={!zoomArea} onClick={() => onZoomArea(null)}>
                  {t('zoomReset')}
                </button>
                <button type="button" className="chip" onClick={() => setChoosingZoom(false)}>
                  {t('zoomDone')}
                </button>
              </div>
            )}
            <Stage
              doc={shown}
              plan={plan}
              transport={transport.engine}
              labels={settings.labels}
              octaves={settings.octaves}
              names={settings.names}
              chords={settings.chords}
              chordNotes={settings.chordNotes}
              view={settings.view}
              hidden={settings.hidden}
              lanes={settings.lanes}
              duplicates={settings.duplicates}
              staff={staff}
              recordStaff={settings.staff}
              caption={caption}
              zoom={immersiveActive && !choosingZoom ? zoomArea : null}
              chosen={zoomArea}
              selecting={choosingZoom}
              onZoomArea={onZoomArea}
              onFrame={transport.reportFrame}
            />
          </>
        ) : (
          !song && loadError === null && <EmptyText />
        )}
        <Countdown value={countdown} />
        <RecordingBadge show={playing && settings.record && canRecord} />
        {immersiveActive && (
          <button
            type="button"
            className="round play immersed-pause"
            aria-label={t('pause')}
            title={t('pause')}
            onClick={transport.togglePlay}
          >
            <Icon name="pause" size={32} />
          </button>
        )}
      </main>
      {plan && (
        <Footer
          position={transport.position}
          duration={plan.duration}
          band={loop.band}
          loopDialog={
            loop.loopDialog && (
              <LoopDialog
                dialog={loop.loopDialog}
                min={loopBounds(loop, loop.loopDialog.step, loop.barCount).min}
                barCount={loop.barCount}
                offset={loop.loopDialogOffset}
                onOffset={loop.setLoopDialogOffset}
                onBar={loop.openLoopDialog}
                onType={loop.typeLoopBar}
                onLeaveField={loop.leaveLoopField}
                onAction={loop.loopAction}
                onCancel={loop.cancelLoopDialog}
              />
            )
          }
          loopButton={<LoopButton loopRange={loop.loopRange} dialogOpen={loopDialogOpen} onClick={loop.loopAction} />}
          onSeek={transport.seekTo}
          playing={playing}
          rate={transport.rate}
          metronome={settings.metronome}
          countIn={settings.countIn}
          onToggleMetronome={() => update({ metronome: !settings.metronome })}
          onToggleCountIn={() => update({ countIn: !settings.countIn })}
          onToStart={transport.toStart}
          onBarBack={transport.barBack}
          onTogglePlay={transport.togglePlay}
          onBarForward={transport.barForward}
          onRate={transport.setRate}
        />
      )}
    </div>
  );
}
