// The transport footer: the loop dialog's place, the timeline and the controls,
// and that footer wired to the open song.

import type { CSSProperties, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { TransportControls } from './transport-controls';
import type { TransportControlsProps } from './transport-controls';
import type { PlaybackPlan } from '../plan';
import { formatTime } from './use-transport';
import type { Transport } from './use-transport';
import { LoopButton, LoopDialog } from './loop-dialog';
import type { LoopControls } from './loop';
import type { Settings, SettingsUpdate } from './settings';
import { useReport } from './reports';
import type { Reports } from './reports';

export interface TimelineProps {
  position: number;
  duration: number;
  /** The loop band in seconds, while one is shown. */
  band?: { start: number; end: number } | null;
  onSeek(seconds: number): void;
}

const fractionOf = (v: number, duration: number): number =>
  duration > 0 && Number.isFinite(v) ? Math.min(100, Math.max(0, (v / duration) * 100)) : 0;
const percentOf = (v: number, duration: number): string => `${fractionOf(v, duration)}%`;

export function Timeline({ position, duration, band, onSeek }: TimelineProps) {
  const { t } = useTranslation();
  // The played part is the track's second layer, twice the track's width with its colour change
  // halfway, moved by an ordinary property: WebKit keeps memory for every change of a custom
  // property on the input, and the position changes many times a second while playing.
  const style: Record<string, string> = { backgroundPosition: `0 0, ${100 - fractionOf(position, duration)}% 0` };
  if (band) {
    style['--loop-a'] = percentOf(band.start, duration);
    style['--loop-b'] = percentOf(band.end, duration);
  }
  return (
    <div className="timeline">
      <span>{formatTime(position)}</span>
      <input
        type="range"
        className="seek"
        aria-label={t('position')}
        min={0}
        max={duration}
        step={0.01}
        value={position}
        style={style as CSSProperties}
        onChange={(e) => onSeek(Number(e.currentTarget.value))}
      />
      <span>{formatTime(duration)}</span>
    </div>
  );
}

/** The timeline at the reported position: only it renders again at each report. */
function ReportedTimeline({ reports, ...rest }: Omit<TimelineProps, 'position'> & { reports: Reports }) {
  return <Timeline position={useReport(reports).position} {...rest} />;
}

export interface FooterProps extends TransportControlsProps, Omit<TimelineProps, 'position'> {
  reports: Reports;
  /** The loop dialog, when open. */
  loopDialog?: ReactNode;
}

export function Footer(p: FooterProps) {
  return (
    <footer className="transport">
      {p.loopDialog}
      <ReportedTimeline reports={p.reports} duration={p.duration} band={p.band} onSeek={p.onSeek} />
      <TransportControls {...p} />
    </footer>
  );
}

export interface PlayerFooterProps {
  plan: Pick<PlaybackPlan, 'duration'>;
  transport: Transport;
  loop: LoopControls;
  settings: Pick<Settings, 'metronome' | 'countIn'>;
  update: SettingsUpdate;
}

/** The footer of an open song, wired to the transport, the loop and the practice settings. */
export function PlayerFooter({ plan, transport, loop, settings, update }: PlayerFooterProps) {
  return (
    <Footer
      reports={transport.reports}
      duration={plan.duration}
      band={loop.band}
      loopDialog={<LoopDialog loop={loop} />}
      loopButton={<LoopButton loopRange={loop.loopRange} dialogOpen={loop.loopDialog !== null} onClick={loop.loopAction} />}
      onSeek={transport.seekTo}
      playing={transport.playing}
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
  );
}
