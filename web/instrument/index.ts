export {
  makeButtonAccordion,
  makePianoAccordion,
  builtinInstruments,
  builtinIds,
  isBuiltinId,
  makeBuiltin,
  customaryFingers,
  pitchAtOrAbove,
  stradellaColumns,
  chromaticBoard,
  pianoKeyboard,
  stradellaBoard,
  freeBassMap,
  makeBassConverter,
} from './builtins';
export type { ButtonSystem, BuiltinId } from './builtins';
export { findMode, soundOf, leftModeAt, buttonsSounding, fingerWorthShowing, hideUnusedDuplicates } from './model';
export {
  registersOf,
  findRegister,
  registerSummary,
  makeRegister,
  rightRegisters,
  leftRegisters,
  buttonRegisterSet,
  pianoRegisterSet,
} from './registers';
export type { RegisterSummary } from './registers';
export { noteName, noteNameWithOctave, chordSymbol, localizeName, pickLocalized, nameTranslations } from './names';
export { layoutFingerprint, findBuiltinMatch, canonicalizeInstrument } from './canonical';
export type { CanonicalInstrument, RemapButton } from './canonical';
