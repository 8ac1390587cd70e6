// Records of the engraving model: everything the staff draws, built once per
// document and chord choice and never changed afterwards.
import type { BellowsMark, DynamicMark, Hand, KeySignature, TextLabel } from '../format';
import type { TempoMap } from '../audio';

export type ChordChoice = 'full' | 'single';
export type ChordRole = 'major' | 'minor' | 'seventh' | 'diminished';

export interface Bar {
  tick: number;
  end: number;
  num: number;
  den: number;
}

export interface EngravedEvent {
  hand: Hand;
  tick: number;
  end: number;
  finger: number | null;
  id: number;
  alter?: number;
  articulations?: string[];
}

export interface NoteHead {
  pitch: number;
  alter: number;
  step: number;
  accidental: number | null;
  event: number;
  tieToNext: boolean;
}

export interface NoteSegment {
  hand: Hand;
  tick: number;
  len: number;
  value: number;
  dots: number;
  rest: boolean;
  wholeBar: boolean;
  heads: NoteHead[];
  beam: number | null;
  stemUp: boolean;
  articulations?: string[];
}

export interface GraceGroup {
  hand: Hand;
  tick: number;
  heads: NoteHead[];
}

export interface EngravedSlur {
  hand: Hand;
  from: number;
  to: number;
  fromStep: number;
  toStep: number;
  above: boolean;
}

export interface EngravedHint {
  hand: Hand;
  tick: number;
  step: number;
  alter: number;
}

export interface RegisterMark {
  hand: Hand;
  tick: number;
  low: boolean;
  middle: number;
  high: boolean;
}

export interface EngravingModel {
  readonly ppq: number;
  readonly tempo: TempoMap;
  readonly fifths: number;
  readonly keys: readonly KeySignature[];
  readonly bars: readonly Bar[];
  readonly events: readonly EngravedEvent[];
  readonly segments: Readonly<Record<Hand, readonly NoteSegment[]>>;
  readonly graces: Readonly<Record<Hand, readonly GraceGroup[]>>;
  readonly slurs: readonly EngravedSlur[];
  readonly dynamics: readonly DynamicMark[];
  readonly bellows: readonly BellowsMark[];
  readonly labels: readonly TextLabel[];
  readonly hints: readonly EngravedHint[];
  readonly registers: readonly RegisterMark[];
  readonly maxLen: number;
}

/** Bass notes fall in 43..54 (from G2), chord tones in 55..66 (from G3). */
export const BASS_OCTAVE_START = 43;
export const CHORD_OCTAVE_START = 55;

export const CHORD_ROLE_LABEL: Readonly<Record<ChordRole, string>> = {
  major: 'M',
  minor: 'm',
  seventh: '7',
  diminished: 'd',
};

/** Middle lines: treble B4, bass D3; stems are decided against them. */
export const MIDDLE_STEP: Readonly<Record<Hand, number>> = { R: 34, L: 22 };
