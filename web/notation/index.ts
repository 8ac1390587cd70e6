export {
  estimateKey,
  keyAt,
  keyAlterations,
  spellPitch,
  spellWithAlter,
  fifthsOfMajorTonic,
  stepOf,
  KK_MAJOR,
  KK_MINOR,
  LETTER_PC,
  SHARP_ORDER,
  FLAT_ORDER,
} from './key';
export type { Spelling, KeyNote } from './key';
export { splitIntoValues, roundToGrid, gridOf, VALUE_TABLE } from './values';
export type { NoteValue, ValuePiece } from './values';
export { barsOf, barIndexAt } from './bars';
export { buildEngraving, soundAt, engravedPitches, chordPitchClasses, chordLabels, parseChordRole } from './engrave';
export type { RecordedChord } from './engrave';
export { layoutNotation } from './layout';
export type { LayoutScore, NotationMarks } from './layout';
export type { PitchedEvent } from './voices';
export { beatLength } from './marks';
export { BASS_OCTAVE_START, CHORD_OCTAVE_START, CHORD_ROLE_LABEL, MIDDLE_STEP } from './model';
export type {
  EngravingModel,
  Bar,
  EngravedEvent,
  NoteSegment,
  NoteHead,
  GraceGroup,
  EngravedSlur,
  EngravedHint,
  RegisterMark,
  ChordChoice,
  ChordRole,
} from './model';
