// The stage and what shows over it: the status pills, the zoom bar, the empty
// text, the countdown, the recording badge and full-screen play's pause button.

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
import type { Transport } from './use-transport';
import type { BarLoop } from './loop';
import { ZoomBar } from './zoom';
import type { ZoomChoice } from './zoom';

export interface StageAreaProps {
  /** The document on the stage, as drawn. */
  shown: SongDocument | null;
  /** The instrument of the variant in use, whose modes the status line names. */
  instrument: Pick<Instrument, 'leftHand'> | null;
  plan: PlaybackPlan | null;
  transport: Transport;
  loopRange: BarLoop | null;
  look: Look;
  /** The staff strip in video frames and in the full-screen layout. */
  recordStaff: boolean;
  zoom: ZoomChoice;
  /** No song and no error: the empty text shows. */
  empty: boolean;
  recording: boolean;
  language: string;
}

/** The status line at the reported position and mode: only it renders again at each report. */
function ReportedStatusLine({ reports, ...rest }: Omit<StatusLineProps, 'position' | 'leftModeId'> & { reports: Reports }) {
  const { position, leftModeId } = useReport(reports);
  return <StatusLine position={position} leftModeId={leftModeId} {...rest} />;
}

export function StageArea(p: StageAreaProps) {
  const { t } = useTranslation();
  const { transport } = p;
  return (
    <main className="stage-wrap" {...soundAttributes(transport.engine)}>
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
            look={p.look}
            recordStaff={p.recordStaff}
            chosen={p.zoom.area}
            selecting={p.zoom.choosing}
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
