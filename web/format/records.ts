// Records of the .brevpack song package, with the JSON key names as they are
// written in the files. Keys not listed here may be present and are ignored.

/** Language code → text, e.g. {"uk": "…", "en": "…"}. */
export type LocalizedText = Record<string, string>;

export type Hand = 'R' | 'L';

/** The bytes of a .brevpack file: a ZIP archive of the documents below. */
export type SongPackage = Uint8Array;

/** The interface languages, in the order titles are written in the demos. */
export const packageLanguages = [
  'uk', 'en', 'pl', 'de', 'fr', 'it', 'es', 'pt-BR', 'sl', 'sr', 'cs', 'fi',
] as const;

// ---------------------------------------------------------------- manifest

export interface PackageManifest {
  format: string; // "brevpack"
  formatVersion?: number;
  createdWith?: { app: string; version: string };
  meta: { title: LocalizedText; composer?: string };
  lengthTicks: number;
  signature?: null;
}

// -------------------------------------------------------------- instrument

export type InstrumentFamily = 'button' | 'piano';
export type BoardKind = 'chromatic' | 'piano' | 'converter';
export type ButtonShape = 'round' | 'white' | 'black';
export type SoundMatch = 'exact' | 'pitchClass';
export type SoundRole =
  | 'note' | 'bass' | 'counterbass' | 'major' | 'minor' | 'seventh' | 'diminished';

export interface Instrument {
  id: string;
  name: LocalizedText;
  family: InstrumentFamily | string;
  rightHand: HandBoard;
  leftHand: HandBoard;
  registers?: RegisterSet;
  sound?: { velocity: number };
}

export interface HandBoard {
  kind: BoardKind | string;
  fingers: number[];
  rowFingers?: Record<string, number>;
  buttons: Button[];
  modes: Mode[];
}

export interface Button {
  id: string;
  row: number;
  col?: number;
  x: number;
  y: number;
  shape: ButtonShape | string;
  marker?: true;
}

export interface Mode {
  id: string;
  name: LocalizedText;
  /** Button id → sound; a button without an entry is silent in this mode. */
  map: Record<string, ButtonSound>;
  auxiliaryRows?: number[];
}

export interface ButtonSound {
  pitches: number[];
  match: SoundMatch | string;
  role: SoundRole | string;
  root?: number;
}

export interface RegisterSet {
  right: Register[];
  left: Register[];
}

export interface Register {
  id: string;
  name: LocalizedText;
  reeds: Reed[];
}

export interface Reed {
  offset: number;
  detune?: number;
}

// ------------------------------------------------------------------- score

export interface Score {
  ppq: number;
  tempo: TempoPoint[];
  timeSignatures: TimeSignature[];
  keySignatures?: KeySignature[];
  expression: ExpressionPoint[];
  leftMode: ModeChange[];
  registers: ScoreRegisters;
  events: ScoreEvent[];
  chordNotes?: 'full' | 'single' | string;
  slurs?: Slur[];
  dynamics?: DynamicMark[];
  bellows?: BellowsMark[];
  labels?: TextLabel[];
  hints?: Hint[];
}

/** Register changes per hand; a missing object or list reads as empty. */
export interface ScoreRegisters {
  right: RegisterChange[];
  left: RegisterChange[];
}

export interface TempoPoint { tick: number; bpm: number }
export interface TimeSignature { tick: number; num: number; den: number }
export interface KeySignature { tick: number; fifths: number }

export type ExpressionShape = 'linear' | 'step';
export interface ExpressionPoint { tick: number; value: number; shape: ExpressionShape | string }

export interface ModeChange { tick: number; mode: string }
export interface RegisterChange { tick: number; register: string }

export interface ScoreEvent {
  id: number;
  hand: Hand | string;
  tick: number;
  dur: number;
  button: string;
  pitches: number[];
  finger: number | null;
  written?: number[];
  alter?: number;
  articulations?: string[];
}

export interface Slur { from: number; to: number }

/** A level mark ("pp", "mf", …); letters other than p, m, f draw nothing. */
export interface DynamicLevel { tick: number; mark: string }
/** A hairpin from `tick` to `end`: opening for "cresc", closing otherwise. */
export interface DynamicHairpin { tick: number; end: number; mark: string }
export type DynamicMark = DynamicLevel | DynamicHairpin;

export function isHairpin(mark: DynamicMark): mark is DynamicHairpin {
  return Object.prototype.hasOwnProperty.call(mark, 'end');
}

export interface BellowsMark { tick: number; dir: 'push' | string }
export interface TextLabel { tick: number; hand: Hand | string; text: string }
export interface Hint { hand: Hand | string; tick: number; pitch: number; alter?: number }

// ---------------------------------------------------------------- document

export interface Variant {
  instrument: Instrument;
  score: Score;
}

export interface SongDocument {
  manifest: PackageManifest;
  instrument: Instrument;
  score: Score;
  /** Present only when the package had a variants.json. */
  variants?: Variant[];
}

// --------------------------------------------------------------- container

export const requiredEntries = ['manifest.json', 'instrument.json', 'score.json'] as const;
export const variantsEntry = 'variants.json';
export const supportedFormatVersion = 1;
