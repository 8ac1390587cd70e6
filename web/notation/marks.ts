// Keys, accidentals, beams, stems, slurs and hints of the engraved voices.
import type { Hand, Hint, KeySignature, Slur } from '../format';
import { BarCursor } from './bars';
import { keyAlterations, keyAt, spellPitch, spellWithAlter, type Spelling } from './key';
import { MIDDLE_STEP, type Bar, type EngravedEvent, type EngravedHint, type EngravedSlur, type GraceGroup, type NoteSegment } from './model';

export interface KeyList {
  keys: readonly KeySignature[];
  fifths: number;
}

/**
 * Spelling of a head on the staff. The staff has glyphs for flat, natural and
 * sharp only, so a double (or wilder) alteration is spelled automatically.
 */
export function staffSpelling(pitch: number, fifths: number, alter?: number): Spelling {
  const s = spellWithAlter(pitch, fifths, alter);
  return Math.abs(s.alteration) > 1 ? spellPitch(pitch, fifths) : s;
}

/**
 * Staff spellings of one pass, remembered per pitch and ordinary key: a voice
 * spells the same few pitches over and over.
 */
function spellingCache(): (pitch: number, fifths: number, alter?: number) => Spelling {
  const cache = new Map<number, Spelling>();
  return (pitch, fifths, alter) => {
    if (alter !== undefined || !Number.isInteger(fifths) || fifths < -7 || fifths > 7) return staffSpelling(pitch, fifths, alter);
    const key = pitch * 16 + fifths + 7;
    let s = cache.get(key);
    if (!s) cache.set(key, (s = staffSpelling(pitch, fifths)));
    return s;
  };
}

const STEP_OFFSET = 16;
const STEP_SLOTS = 100;

const byStep = (a: { step: number }, b: { step: number }): number => a.step - b.step;

/** The pitch continues from the previous segment by a tie. */
function tiedIn(prev: NoteSegment, pitch: number): boolean {
  for (const h of prev.heads) if (h.tieToNext && h.pitch === pitch) return true;
  return false;
}

/** Spells every head; an accidental holds at its staff position until the bar ends. */
export function spellVoice(
  segments: readonly NoteSegment[],
  events: readonly EngravedEvent[],
  bars: readonly Bar[],
  keys: KeyList,
): void {
  // The bar's memory by staff step (playable pitches lie within -8..68); a new
  // generation number clears it without touching every slot.
  const memAlter = new Int8Array(STEP_SLOTS);
  const memGen = new Int32Array(STEP_SLOTS);
  let gen = 0;
  let barIndex = -1;
  let fifths = 0;
  let k: readonly number[] = [];
  let prev: NoteSegment | null = null;
  const at = new BarCursor(bars);
  const spell = spellingCache();
  for (const seg of segments) {
    const bi = at.at(seg.tick);
    if (bi !== barIndex) {
      barIndex = bi;
      gen++;
      // A key change inside a bar takes effect from the next bar.
      fifths = keyAt(keys, bars[bi].tick);
      k = keyAlterations(fifths);
    }
    for (const h of seg.heads) {
      const s = spell(h.pitch, fifths, events[h.event].alter);
      const slot = s.step + STEP_OFFSET;
      const inForce = memGen[slot] === gen ? memAlter[slot] : k[s.letter];
      h.alter = s.alteration;
      h.step = s.step;
      h.accidental = inForce === s.alteration || (prev !== null && tiedIn(prev, h.pitch)) ? null : s.alteration;
      memGen[slot] = gen;
      memAlter[slot] = s.alteration;
    }
    if (seg.heads.length > 1) seg.heads.sort(byStep);
    prev = seg;
  }
}

/** Grace notes are spelled in the key at their own tick and leave the bar's memory alone. */
export function spellGraces(groups: readonly GraceGroup[], keys: KeyList): void {
  for (const g of groups) {
    const fifths = keyAt(keys, g.tick);
    const k = keyAlterations(fifths);
    for (const h of g.heads) {
      const s = spellPitch(h.pitch, fifths);
      h.alter = s.alteration;
      h.step = s.step;
      h.accidental = s.alteration === k[s.letter] ? null : s.alteration;
    }
    g.heads.sort(byStep);
  }
}

/** A dotted quarter in compound metres, else the bar's denominator. */
export function beatLength(bar: Bar, ppq: number): number {
  if (bar.den === 8 && bar.num % 3 === 0) return 1.5 * ppq;
  return (4 * ppq) / bar.den;
}

/** Beam groups never cross a beat or a bar line; rests and quarters break them. */
export function beamVoice(segments: readonly NoteSegment[], bars: readonly Bar[], ppq: number): void {
  let number = 0;
  let group: NoteSegment[] = [];
  let groupBar = -1;
  let groupBeat = -1;
  const close = (): void => {
    if (group.length >= 2) {
      number++;
      for (const m of group) m.beam = number;
    }
    group = [];
  };
  const at = new BarCursor(bars);
  for (const seg of segments) {
    const beamable = !seg.rest && seg.value < 1;
    const bi = at.at(seg.tick);
    const bar = bars[bi];
    const beat = Math.floor((seg.tick - bar.tick) / beatLength(bar, ppq) + 1e-9);
    if (!beamable || (group.length > 0 && (bi !== groupBar || beat !== groupBeat))) close();
    if (beamable) {
      group.push(seg);
      groupBar = bi;
      groupBeat = beat;
    }
  }
  close();
}

/** Stems point away from the middle line: a single note or chord by itself, a beam group as a whole. */
export function stemVoice(segments: readonly NoteSegment[], hand: Hand): void {
  const middle = MIDDLE_STEP[hand];
  let i = 0;
  while (i < segments.length) {
    const seg = segments[i];
    if (seg.heads.length === 0) {
      i++;
      continue;
    }
    let j = i + 1;
    if (seg.beam !== null) while (j < segments.length && segments[j].beam === seg.beam) j++;
    let lo = Infinity;
    let hi = -Infinity;
    for (let m = i; m < j; m++) {
      for (const h of segments[m].heads) {
        if (h.step < lo) lo = h.step;
        if (h.step > hi) hi = h.step;
      }
    }
    const up = (lo + hi) / 2 < middle;
    for (let m = i; m < j; m++) segments[m].stemUp = up;
    i = j;
  }
}

export function engraveSlurs(
  slurs: readonly Slur[] | null | undefined,
  segments: Readonly<Record<Hand, readonly NoteSegment[]>>,
  events: readonly EngravedEvent[],
): EngravedSlur[] {
  if (!Array.isArray(slurs) || slurs.length === 0) return [];
  // First segment holding a head of each slurred event id, right hand first.
  const wanted = new Set<number>();
  for (const slur of slurs) {
    if (slur == null) continue;
    wanted.add(slur.from);
    wanted.add(slur.to);
  }
  const firstSeg = new Map<number, NoteSegment>();
  for (const hand of ['R', 'L'] as const) {
    for (const seg of segments[hand]) {
      for (const h of seg.heads) {
        const id = events[h.event].id;
        if (wanted.has(id) && !firstSeg.has(id)) firstSeg.set(id, seg);
      }
    }
  }
  const out: EngravedSlur[] = [];
  for (const slur of slurs) {
    if (slur == null) continue;
    const a = firstSeg.get(slur.from);
    const b = firstSeg.get(slur.to);
    if (!a || !b || a.hand !== b.hand || !(b.tick > a.tick)) continue;
    const above = !a.stemUp;
    const attach = (s: NoteSegment): number => (above ? s.heads[s.heads.length - 1].step : s.heads[0].step);
    out.push({ hand: a.hand, from: a.tick, to: b.tick, fromStep: attach(a), toStep: attach(b), above });
  }
  return out;
}

/** Hints are spelled in the key at their own tick; one that names no playable pitch is dropped. */
export function engraveHints(hints: readonly Hint[] | null | undefined, keys: KeyList): EngravedHint[] {
  if (!Array.isArray(hints)) return [];
  const out: EngravedHint[] = [];
  for (const h of hints) {
    if (h == null || (h.hand !== 'R' && h.hand !== 'L') || !Number.isFinite(h.tick)) continue;
    if (!Number.isInteger(h.pitch) || h.pitch < 0 || h.pitch > 127) continue;
    const s = staffSpelling(h.pitch, keyAt(keys, h.tick), h.alter);
    out.push({ hand: h.hand, tick: h.tick, step: s.step, alter: s.alteration });
  }
  return out;
}
