import type { Button, ButtonSound, HandBoard, Instrument, Mode, SoundRole } from '../format';
import { buttonRegisterSet, pianoRegisterSet } from './registers';

// Every builder returns a fresh value the caller owns. Key order is part of
// the layout fingerprint, so records are written in one fixed order.

export type ButtonSystem = 'B' | 'C';

interface SystemNumbers {
  rightBase: number;
  rightShift: number;
  freeBase: number;
  freeShift: number;
  /** First and last column of each treble row, rows 1 to 5. */
  rowColumns: [number, number][];
}

const systems: Record<ButtonSystem, SystemNumbers> = {
  B: { rightBase: 41, rightShift: -1, freeBase: 27, freeShift: 1, rowColumns: [[0, 20], [0, 21], [1, 21], [1, 21], [1, 21]] },
  C: { rightBase: 39, rightShift: 1, freeBase: 29, freeShift: -1, rowColumns: [[1, 21], [0, 21], [0, 20], [0, 20], [0, 20]] },
};

export const stradellaColumns = 20;

const mod12 = (n: number): number => ((n % 12) + 12) % 12;

/** The pitch of pitch class k at or above base b. */
export function pitchAtOrAbove(k: number, b: number): number {
  return b + mod12(k - b);
}

const keyboardName = () => ({ uk: 'Клавіатура', en: 'Keyboard' });

function noteSound(pitch: number): ButtonSound {
  return { pitches: [pitch], match: 'exact', role: 'note' };
}

function makeButton(id: string, row: number, col: number, x: number, y: number, shape: string, marker = false): Button {
  const b: Button = { id, row, col, x, y, shape };
  if (marker) b.marker = true;
  return b;
}

export function chromaticBoard(system: ButtonSystem): HandBoard {
  const s = systems[system];
  const buttons: Button[] = [];
  const map: Record<string, ButtonSound> = {};
  s.rowColumns.forEach(([first, last], i) => {
    const r = i + 1;
    for (let c = first; c <= last; c++) {
      const id = `R-r${r}-c${c}`;
      buttons.push(makeButton(id, r, c, 5 - r, c + (s.rightShift * (r - 1)) / 2, 'round'));
      map[id] = noteSound(s.rightBase + 3 * c + s.rightShift * (r - 1));
    }
  });
  const mode: Mode = { id: 'main', name: keyboardName(), map, auxiliaryRows: [4, 5] };
  return {
    kind: 'chromatic',
    fingers: [1, 2, 3, 4, 5],
    rowFingers: { '1': 4, '2': 3, '3': 2 },
    buttons,
    modes: [mode],
  };
}

const blackClasses = new Set([1, 3, 6, 8, 10]);

export function pianoKeyboard(): HandBoard {
  const buttons: Button[] = [];
  const map: Record<string, ButtonSound> = {};
  let w = -1;
  for (let n = 53; n <= 93; n++) {
    const black = blackClasses.has(n % 12);
    if (!black) w++;
    const id = `R-k${n}`;
    buttons.push(makeButton(id, 1, n - 53, 0, black ? w + 0.5 : w, black ? 'black' : 'white'));
    map[id] = noteSound(n);
  }
  return { kind: 'piano', fingers: [1, 2, 3, 4, 5], buttons, modes: [{ id: 'main', name: keyboardName(), map }] };
}

const stradellaRows: { role: SoundRole; intervals?: number[] }[] = [
  { role: 'counterbass' },
  { role: 'bass' },
  { role: 'major', intervals: [0, 4, 7] },
  { role: 'minor', intervals: [0, 3, 7] },
  { role: 'seventh', intervals: [0, 4, 10] },
  { role: 'diminished', intervals: [0, 3, 9] },
];

interface StradellaBoard {
  buttons: Button[];
  sounds: Record<string, ButtonSound>;
}

export function stradellaBoard(firstRoot: number, diminishedShift: number): StradellaBoard {
  const buttons: Button[] = [];
  const sounds: Record<string, ButtonSound> = {};
  stradellaRows.forEach(({ role, intervals }, i) => {
    const r = i + 1;
    for (let c = 0; c < stradellaColumns; c++) {
      const columnRoot = mod12(firstRoot - 7 * c);
      let root = columnRoot;
      if (role === 'counterbass') root = mod12(columnRoot + 4);
      if (role === 'diminished') root = mod12(columnRoot + 7 * diminishedShift);
      let pitches: number[];
      if (intervals) {
        pitches = intervals.map((iv) => pitchAtOrAbove(root + iv, 55)).sort((a, b) => a - b);
      } else {
        const p = pitchAtOrAbove(root, 29);
        pitches = [p, p + 12];
      }
      const id = `L-r${r}-c${c}`;
      const marker = role === 'bass' && (columnRoot === 0 || columnRoot === 4 || columnRoot === 8);
      buttons.push(makeButton(id, r, c, r - 1, c - (r - 1) / 2, 'round', marker));
      sounds[id] = { pitches, match: 'pitchClass', role, root };
    }
  });
  return { buttons, sounds };
}

/** Single notes on rows 3 to 6; buttons beyond 28 to 85 stay silent. */
export function freeBassMap(system: ButtonSystem): Record<string, ButtonSound> {
  const { freeBase, freeShift } = systems[system];
  const map: Record<string, ButtonSound> = {};
  for (let r = 3; r <= 6; r++) {
    for (let c = 0; c < stradellaColumns; c++) {
      const pitch = freeBase + 3 * (19 - c) + freeShift * (r - 3);
      if (pitch >= 28 && pitch <= 85) map[`L-r${r}-c${c}`] = noteSound(pitch);
    }
  }
  return map;
}

export function makeBassConverter(firstRoot: number, diminishedShift: number, freeSystem: ButtonSystem): HandBoard {
  const { buttons, sounds } = stradellaBoard(firstRoot, diminishedShift);
  const ready: Record<string, ButtonSound> = {};
  const selective: Record<string, ButtonSound> = {};
  for (const b of buttons) ready[b.id] = sounds[b.id];
  for (const b of buttons) if (b.row <= 2) selective[b.id] = { ...sounds[b.id], pitches: [...sounds[b.id].pitches] };
  Object.assign(selective, freeBassMap(freeSystem));
  return {
    kind: 'converter',
    fingers: [1, 2, 3, 4, 5],
    rowFingers: { '3': 2, '4': 3, '5': 4 },
    buttons,
    modes: [
      { id: 'ready', name: { uk: 'Готова', en: 'Stradella' }, map: ready },
      { id: 'selective', name: { uk: 'Виборна', en: 'Free bass' }, map: selective, auxiliaryRows: [6] },
    ],
  };
}

export function makeButtonAccordion(system: ButtonSystem): Instrument {
  return {
    id: system === 'B' ? 'button-accordion-b' : 'button-accordion-c',
    name: system === 'B'
      ? { uk: 'Кнопковий акордеон, гриф B', en: 'Button accordion, B-griff' }
      : { uk: 'Кнопковий акордеон, гриф C', en: 'Button accordion, C-griff' },
    family: 'button',
    rightHand: chromaticBoard(system),
    leftHand: makeBassConverter(5, 1, system),
    registers: buttonRegisterSet(),
    sound: { velocity: 100 },
  };
}

export function makePianoAccordion(): Instrument {
  return {
    id: 'piano-accordion',
    name: { uk: 'Клавішний акордеон', en: 'Piano accordion' },
    family: 'piano',
    rightHand: pianoKeyboard(),
    leftHand: makeBassConverter(10, 0, 'B'),
    registers: pianoRegisterSet(),
    sound: { velocity: 100 },
  };
}

export type BuiltinId = 'button-accordion-b' | 'button-accordion-c' | 'piano-accordion';

/** The built-in instruments in registry order (key order), id → builder. */
export const builtinInstruments: Readonly<Record<BuiltinId, () => Instrument>> = Object.freeze({
  'button-accordion-b': () => makeButtonAccordion('B'),
  'button-accordion-c': () => makeButtonAccordion('C'),
  'piano-accordion': () => makePianoAccordion(),
});

export const builtinIds: readonly BuiltinId[] = Object.freeze(Object.keys(builtinInstruments) as BuiltinId[]);

export function isBuiltinId(id: unknown): id is BuiltinId {
  return typeof id === 'string' && (builtinIds as readonly string[]).includes(id);
}

/** Builds a fresh built-in instrument, or undefined for an unknown id. */
export function makeBuiltin(id: string): Instrument | undefined {
  return isBuiltinId(id) ? builtinInstruments[id]() : undefined;
}

/** The usual left-hand finger of a sound role; "note" has none. */
export const customaryFingers: Readonly<Record<string, number>> = {
  bass: 3,
  counterbass: 4,
  major: 2,
  minor: 2,
  seventh: 2,
  diminished: 2,
};
