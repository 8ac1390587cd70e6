// The stage and what shows over it: the status pills, the zoom bar, the empty
// text, the countdown, the recording badge and full-screen play's pause button.

import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import type { RefObject } from 'react';
import { useTranslation } from 'react-i18next';
import type { Instrument, SongDocument } from '../package';
import type { PlaybackPlan } from '../plan';
import { Icon } from './icons';
import { Countdown, EmptyText, RecordingBadge, StatusLine } from './status-line';
import type { StatusLineProps } from './status-line';
import { useReport } from './reports';
import type { Reports } from './reports';
import { Stage } from './stage';
import type { Look } from './stage';
import { soundAttributes } from './use-transport';
import type { Transport, TransportEngine } from './use-transport';
import type { BarLoop } from './loop';
import { ZoomBar } from './zoom';
import type { ZoomChoice } from './zoom';
import { Cell, useCell } from './cell';
import type { SettingsStore } from './settings-store';

/** Where the caption's texts are read as they are typed: the piece title, and the site name in the settings. */
export interface CaptionSource {
  title: Cell<string>;
  store: SettingsStore;
}

export interface StageAreaProps {
  /** The document on the stage, as drawn. */
  shown: SongDocument | null;
  /** The instrument of the variant in use, whose modes the status line names. */
  instrument: Pick<Instrument, 'leftHand'> | null;
  plan: PlaybackPlan | null;
  transport: Transport;
  loopRange: BarLoop | null;
  /** What the stage draws with, but the caption. */
  look: Look;
  /** The caption's texts while the caption is on. */
  caption?: CaptionSource | null;
  /** The staff strip in video frames and in the full-screen layout. */
  recordStaff: boolean;
  zoom: ZoomChoice;
  /** No song and no error: the empty text shows. */
  empty: boolean;
  /** The recording badge: while recording, or while a take is being finished after the pause. */
  recording: boolean | 'finishing';
  language: string;
  /** A full-window overlay hides the stage. */
  covered?: boolean;
}

/** The status line at the reported position and mode: only it renders again at each report. */
function ReportedStatusLine({ reports, ...rest }: Omit<StatusLineProps, 'position' | 'leftModeId'> & { reports: Reports }) {
  const { position, leftModeId } = useReport(reports);
  return <StatusLine position={position} leftModeId={leftModeId} {...rest} />;
}

/** The engine's report on the stage's element, written afresh at each position report. */
function useSoundAttributes(ref: RefObject<HTMLElement>, engine: TransportEngine | null, reports: Reports): void {
  useEffect(() => {
    const write = () => {
      const el = ref.current;
      if (!el) return;
      for (const [name, value] of Object.entries(soundAttributes(engine))) {
        if (el.getAttribute(name) !== value) el.setAttribute(name, value);
      }
    };
    write();
    return reports.subscribe(write);
  }, [ref, engine, reports]);
}

const noTitle = new Cell('');
const noSite = () => '';

/** The look with the caption's texts as they are now: a typed letter renders the stage area, not the App. */
function useCaptionedLook(look: Look, caption: CaptionSource | null | undefined): Look {
  const title = useCell(caption?.title ?? noTitle);
  const store = caption?.store;
  const subscribe = useCallback((notify: () => void) => store?.subscribe(notify, ['siteName']) ?? (() => {}), [store]);
  const site = useSyncExternalStore(subscribe, store ? () => store.get().siteName : noSite);
  const on = !!caption;
  return useMemo(() => (on ? { ...look, caption: { title: title.trim(), site: site.trim() } } : look), [look, on, title, site]);
}

export function StageArea(p: StageAreaProps) {
  const { t } = useTranslation();
  const { transport } = p;
  const main = useRef<HTMLElement>(null);
  const look = useCaptionedLook(p.look, p.caption);
  useSoundAttributes(main, transport.engine, transport.reports);
  return (
    <main className="stage-wrap" ref={main}>
      {p.shown && p.plan && transport.engine ? (
        <>
          <ReportedStatusLine
            reports={transport.reports}
            plan={p.plan}
            instrument={p.instrument ?? p.shown.instrument}
            loopRange={p.loopRange}
            language={p.language}
          />
          <ZoomBar zoom={p.zoom} />
          <Stage
            doc={p.shown}
            plan={p.plan}
            transport={transport.engine}
            moved={transport.reports.subscribe}
            look={look}
            recordStaff={p.recordStaff}
            chosen={p.zoom.area}
            selecting={p.zoom.choosing}
            covered={p.covered}
            onZoomArea={p.zoom.store}
            onFrame={transport.reportFrame}
          />
        </>
      ) : (
        p.empty && <EmptyText />
      )}
      <Countdown value={transport.countdown} />
      <RecordingBadge show={p.recording} />
      {transport.immersiveActive && (
        <button type="button" className="round play immersed-pause" aria-label={t('pause')} title={t('pause')} onClick={transport.togglePlay}>
          <Icon name="pause" size={32} />
        </button>
      )}
    </main>
  );
}
