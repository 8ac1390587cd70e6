// Small hand-made documents for the notation tests and benchmark.
import type { ButtonSound, Instrument, Score, ScoreEvent, SongDocument } from '../format';
import { buildDocument, buildEvent, buildManifest, buildScore, idSequence } from './score-builder';

const exact = (p: number): ButtonSound => ({ pitches: [p], match: 'exact', role: 'note' });
const pc = (role: string, root: number, pitches: number[]): ButtonSound => ({ pitches, match: 'pitchClass', role, root });

/** Left-hand buttons of the fixture: basses and chords sounding over several octaves. */
export const LEFT_SOUNDS: Readonly<Record<string, ButtonSound>> = {
  'L-bC': pc('bass', 0, [36, 48]),
  'L-bG': pc('bass', 7, [43, 55]),
  'L-bFs': pc('bass', 6, [42, 54]),
  'L-bD': pc('counterbass', 2, [38, 50]),
  'L-C': pc('major', 0, [48, 52, 55, 60, 64, 67]),
  'L-G': pc('major', 7, [55, 59, 62, 67, 71, 74]),
  'L-Am': pc('minor', 9, [57, 60, 64, 69, 72, 76]),
  'L-G7': pc('seventh', 7, [55, 59, 65, 67, 71, 77]),
  'L-Bd': pc('diminished', 11, [59, 62, 68, 71]),
};

export function fixtureInstrument(): Instrument {
  const right: Record<string, ButtonSound> = {};
  const free: Record<string, ButtonSound> = {};
  for (let p = 21; p <= 108; p++) {
    right[`R-k${p}`] = exact(p);
    free[`L-k${p}`] = exact(p);
  }
  return {
    id: 'fixture',
    name: { en: 'Fixture' },
    family: 'button',
    rightHand: { kind: 'chromatic', fingers: [1, 2, 3, 4, 5], buttons: [], modes: [{ id: 'main', name: { en: 'Main' }, map: right }] },
    leftHand: {
      kind: 'converter',
      fingers: [1, 2, 3, 4, 5],
      buttons: [],
      modes: [
        { id: 'ready', name: { en: 'Ready' }, map: { ...LEFT_SOUNDS } },
        { id: 'selective', name: { en: 'Selective' }, map: free },
      ],
    },
    registers: {
      right: [
        { id: 'r-m', name: { en: 'M' }, reeds: [{ offset: 0 }] },
        { id: 'r-lmmh', name: { en: 'LMMH' }, reeds: [{ offset: -12 }, { offset: 0 }, { offset: 0, detune: 14 }, { offset: 12 }] },
      ],
      left: [{ id: 'l-all', name: { en: 'All' }, reeds: [{ offset: -12 }, { offset: 0 }] }],
    },
  };
}

const nextId = idSequence();

/** A right-hand note (or several notes on one press). */
export function R(tick: number, dur: number, pitches: number | number[], extra: Partial<ScoreEvent> = {}): ScoreEvent {
  const list = Array.isArray(pitches) ? pitches : [pitches];
  return buildEvent({ id: nextId(), hand: 'R', tick, dur, button: `R-k${list[0]}`, pitches: list, ...extra });
}

/** A left-hand press of a fixture button (its sound's pitches), or of a free-bass note by number. */
export function L(tick: number, dur: number, button: string | number, extra: Partial<ScoreEvent> = {}): ScoreEvent {
  if (typeof button === 'number') {
    return buildEvent({ id: nextId(), hand: 'L', tick, dur, button: `L-k${button}`, pitches: [button], ...extra });
  }
  const sound = LEFT_SOUNDS[button];
  return buildEvent({ id: nextId(), hand: 'L', tick, dur, button, pitches: [...(sound?.pitches ?? [])], ...extra });
}

export function fixtureScore(events: ScoreEvent[], extra: Partial<Score> = {}): Score {
  return buildScore({ events, ...extra });
}

export function fixtureDoc(events: ScoreEvent[], extra: Partial<Score> = {}): SongDocument {
  return buildDocument({
    manifest: buildManifest({ meta: { title: { en: 'Fixture' } }, lengthTicks: 0 }),
    instrument: fixtureInstrument(),
    score: fixtureScore(events, extra),
  });
}

/** A right-hand line of quarters in equal steps, for quick tests. */
export function quarters(pitches: number[], start = 0, ppq = 960): ScoreEvent[] {
  return pitches.map((p, i) => R(start + i * ppq, ppq, p));
}
