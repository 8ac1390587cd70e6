// The pills over the stage and the other texts drawn over it: the empty text,
// the countdown and the recording badge.

import { useTranslation } from 'react-i18next';
import type { Hand, Instrument } from '../package';
import type { PlaybackPlan } from '../plan';
import { findMode, localizeName } from '../instrument';
import { RegisterSymbol } from './register-symbol';
import type { BarLoop } from './use-transport';

export interface StatusLineProps {
  plan: Pick<PlaybackPlan, 'barBeat' | 'registerAt'>;
  /** The instrument of the song's current entry. */
  instrument: Pick<Instrument, 'leftHand'>;
  position: number;
  leftModeId: string;
  loopRange: BarLoop | null;
  language: string;
}

const registerTitle: Record<Hand, string> = { R: 'registerRight', L: 'registerLeft' };

export function StatusLine({ plan, instrument, position, leftModeId, loopRange, language }: StatusLineProps) {
  const { t } = useTranslation();
  const { bar, beat } = plan.barBeat(position);
  const hands: Hand[] = ['R', 'L'];
  const showMode = instrument.leftHand.modes.length > 1;
  const mode = showMode ? findMode(instrument.leftHand, leftModeId) : undefined;
  return (
    <div className="status">
      <span className="pill">
        <span>{t('bar', { bar, beat })}</span>
      </span>
      {loopRange && (
        <span className="pill loop">
          <span>
            {loopRange.to === undefined
              ? t('loopFrom', { from: loopRange.from })
              : t('loopBars', { from: loopRange.from, to: loopRange.to })}
          </span>
        </span>
      )}
      {hands.map((hand) => {
        const register = plan.registerAt(hand, position);
        if (!register) return null;
        return (
          <span key={hand} className="pill register" title={t(registerTitle[hand])}>
            <RegisterSymbol register={register} hand={hand} size={16} />
            <span>{localizeName(register.name, language)}</span>
          </span>
        );
      })}
      {showMode && (
        <span className="pill accent">
          <span>{t('mode', { mode: mode ? localizeName(mode.name, language) : '' })}</span>
        </span>
      )}
    </div>
  );
}

/** The centred text of an empty stage. */
export function EmptyText() {
  const { t } = useTranslation();
  return <div className="empty">{t('empty')}</div>;
}

/** The number before immersive play, alone and very large. */
export function Countdown({ value }: { value: number | null }) {
  return value === null ? null : <div className="countdown">{value}</div>;
}

/** Shown while a video is being recorded, and while its take is finished after the pause. */
export function RecordingBadge({ show }: { show: boolean | 'finishing' }) {
  const { t } = useTranslation();
  return show ? <div className="rec">{`● ${t(show === 'finishing' ? 'recordFinishing' : 'recording')}`}</div> : null;
}
