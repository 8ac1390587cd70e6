// The footer's controls: practice toggles, the transport buttons and the tempo.

import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from './icons';
import { rateSteps } from './use-transport';

export interface TransportControlsProps {
  playing: boolean;
  rate: number;
  metronome: boolean;
  countIn: boolean;
  /** The loop button's place, first in the practice group. */
  loopButton?: ReactNode;
  onToggleMetronome(): void;
  onToggleCountIn(): void;
  onToStart(): void;
  onBarBack(): void;
  onTogglePlay(): void;
  onBarForward(): void;
  onRate(factor: number): void;
}

export function TransportControls(p: TransportControlsProps) {
  const { t } = useTranslation();
  const percent = Math.round(p.rate * 100);
  const playKey = p.playing ? 'pause' : 'play';
  return (
    <div className="controls">
      <div className="side practice">
        {p.loopButton}
        <button
          type="button"
          className={p.metronome ? 'toggle on' : 'toggle'}
          aria-pressed={p.metronome}
          title={`${t('metronome')} (M)`}
          aria-label={t('metronome')}
          onClick={p.onToggleMetronome}
        >
          <Icon name="metronome" size={20} />
        </button>
        <button
          type="button"
          className={p.countIn ? 'toggle on' : 'toggle'}
          aria-pressed={p.countIn}
          title={t('countInHint')}
          onClick={p.onToggleCountIn}
        >
          1·2·3
        </button>
      </div>
      <div className="buttons">
        <button type="button" className="round" aria-label={t('stop')} title={t('stop')} onClick={p.onToStart}>
          <Icon name="toStart" size={26} />
        </button>
        <button type="button" className="round" aria-label={t('barBack')} title={t('barBack')} onClick={p.onBarBack}>
          <Icon name="barBack" size={28} />
        </button>
        <button
          type="button"
          className="round play"
          data-action="play"
          aria-label={t(playKey)}
          title={t(playKey)}
          onClick={p.onTogglePlay}
        >
          <Icon name={p.playing ? 'pause' : 'play'} size={36} />
        </button>
        <button type="button" className="round" aria-label={t('barForward')} title={t('barForward')} onClick={p.onBarForward}>
          <Icon name="barForward" size={28} />
        </button>
      </div>
      <div className="side tempo">
        <input
          type="range"
          min={25}
          max={200}
          step={25}
          value={percent}
          aria-label={t('tempo')}
          list="rate-steps"
          onChange={(e) => p.onRate(Number(e.currentTarget.value) / 100)}
        />
        <datalist id="rate-steps">
          {rateSteps.map((v) => (
            <option key={v} value={v} />
          ))}
        </datalist>
        <button type="button" className={percent === 100 ? 'rate' : 'rate on'} title={t('tempoReset')} onClick={() => p.onRate(1)}>
          {percent}%
        </button>
      </div>
    </div>
  );
}
