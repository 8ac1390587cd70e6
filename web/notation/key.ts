// Key estimation and pitch spelling: pure arithmetic on MIDI numbers.
import type { KeySignature } from '../format';
import { lastAtOrBefore } from '../audio';

/** Natural pitch classes of the letters C, D, E, F, G, A, B. */
export const LETTER_PC: readonly number[] = [0, 2, 4, 5, 7, 9, 11];
/** Letter indices in the order sharps are added: F C G D A E B. */
export const SHARP_ORDER: readonly number[] = [3, 0, 4, 1, 5, 2, 6];
/** Letter indices in the order flats are added: B E A D G C F. */
export const FLAT_ORDER: readonly number[] = [6, 2, 5, 1, 4, 0, 3];

/** Krumhansl–Kessler probe-tone ratings, tonic first. */
export const KK_MAJOR: readonly number[] = [6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88];
export const KK_MINOR: readonly number[] = [6.33, 2.68, 3.52, 5.38, 2.6, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17];

export interface Spelling {
  letter: number;
  alteration: number;
  step: number;
}

export interface KeyNote {
  pitches: readonly number[];
  dur: number;
}

const mod12 = (n: number): number => ((n % 12) + 12) % 12;

/** Staff step of a spelled pitch: octave × 7 + letter, MIDI 60 as C at 28. */
export function stepOf(pitch: number, letter: number, alteration: number): number {
  const octave = Math.floor((pitch - alteration - LETTER_PC[letter]) / 12) - 1;
  return octave * 7 + letter;
}

export function fifthsOfMajorTonic(pc: number): number {
  const v = mod12(7 * Math.round(pc));
  return v > 6 ? v - 12 : v;
}

export function keyAlterations(fifths: number): number[] {
  return [...alterationsOf(fifths)];
}

const KEY_TABLE = new Map<number, readonly number[]>();
for (let f = -7; f <= 7; f++) KEY_TABLE.set(f, computeAlterations(f));

/** Shared, read-only alterations: spelling asks for them once per note. */
function alterationsOf(fifths: number): readonly number[] {
  return KEY_TABLE.get(fifths) ?? computeAlterations(fifths);
}

function computeAlterations(fifths: number): number[] {
  const k = [0, 0, 0, 0, 0, 0, 0];
  // Anything past seven alters every letter; junk counts as no signature.
  const n = Number.isFinite(fifths) ? Math.min(7, Math.trunc(Math.abs(fifths))) : 0;
  const order = fifths > 0 ? SHARP_ORDER : FLAT_ORDER;
  const sign = fifths > 0 ? 1 : -1;
  for (let i = 0; i < n; i++) k[order[i]] = sign;
  return k;
}

function pearson(x: readonly number[], y: readonly number[]): number {
  let mx = 0;
  let my = 0;
  for (let i = 0; i < 12; i++) {
    mx += x[i];
    my += y[i];
  }
  mx /= 12;
  my /= 12;
  let sxy = 0;
  let sxx = 0;
  let syy = 0;
  for (let i = 0; i < 12; i++) {
    const dx = x[i] - mx;
    const dy = y[i] - my;
    sxy += dx * dy;
    sxx += dx * dx;
    syy += dy * dy;
  }
  if (sxx === 0 || syy === 0) return 0;
  return sxy / Math.sqrt(sxx * syy);
}

/** One key for a whole piece; a minor key yields its relative major's signature. */
export function estimateKey(notes: readonly KeyNote[]): number {
  const hist = new Array<number>(12).fill(0);
  for (const note of notes) {
    const w = Number.isFinite(note.dur) ? note.dur : 0;
    for (const p of note.pitches) {
      if (Number.isFinite(p)) hist[mod12(Math.round(p))] += w;
    }
  }
  if (!hist.some((v) => v > 0)) return 0;
  let best = -Infinity;
  let bestFifths = 0;
  const rotated = new Array<number>(12);
  for (let o = 0; o < 12; o++) {
    for (let c = 0; c < 12; c++) rotated[c] = KK_MAJOR[mod12(c - o)];
    const rMajor = pearson(hist, rotated);
    if (rMajor > best) {
      best = rMajor;
      bestFifths = fifthsOfMajorTonic(o);
    }
    for (let c = 0; c < 12; c++) rotated[c] = KK_MINOR[mod12(c - o)];
    const rMinor = pearson(hist, rotated);
    if (rMinor > best) {
      best = rMinor;
      bestFifths = fifthsOfMajorTonic(o + 3);
    }
  }
  return bestFifths;
}

export function spellPitch(pitch: number, fifths: number): Spelling {
  pitch = Math.round(pitch);
  const pc = mod12(pitch);
  const k = alterationsOf(fifths);
  for (let a = 0; a < 7; a++) {
    if (mod12(LETTER_PC[a] + k[a]) === pc) return { letter: a, alteration: k[a], step: stepOf(pitch, a, k[a]) };
  }
  const natural = LETTER_PC.indexOf(pc);
  if (natural >= 0) return { letter: natural, alteration: 0, step: stepOf(pitch, natural, 0) };
  // A black key the key does not spell: flats in flat keys, sharps otherwise.
  const letter = fifths < 0 ? LETTER_PC.indexOf(pc + 1) : LETTER_PC.indexOf(pc - 1);
  const alteration = fifths < 0 ? -1 : 1;
  return { letter, alteration, step: stepOf(pitch, letter, alteration) };
}

export function spellWithAlter(pitch: number, fifths: number, alter?: number | null): Spelling {
  if (alter === undefined || alter === null || !Number.isFinite(alter)) return spellPitch(pitch, fifths);
  const letter = LETTER_PC.indexOf(mod12(pitch - alter));
  if (letter < 0) return spellPitch(pitch, fifths);
  return { letter, alteration: alter, step: stepOf(pitch, letter, alter) };
}

/** The key in force at a tick: the last key entry at or before it, else the model's own. */
export function keyAt(model: { keys: readonly KeySignature[]; fifths: number }, tick: number): number {
  const i = lastAtOrBefore(model.keys, tick, 'tick');
  return i < 0 ? model.fifths : model.keys[i].fifths;
}
