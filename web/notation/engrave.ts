// The top of the engraving: chord choice, engraved pitches, chord labels,
// register marks and the per-document cache.
import type { ButtonSound, Hand, ModeChange, RegisterChange, Score, SongDocument, TextLabel } from '../format';
import { findRegister, leftModeAt, registerSummary, registersOf, soundOf } from '../instrument';
import { barIndexAt, barsOf } from './bars';
import { layoutNotation } from './layout';
import {
  BASS_OCTAVE_START,
  CHORD_OCTAVE_START,
  CHORD_ROLE_LABEL,
  type ChordChoice,
  type ChordRole,
  type EngravingModel,
  type RegisterMark,
} from './model';
import type { PitchedEvent } from './voices';

export interface RecordedChord {
  tick: number;
  role: ChordRole;
}

const mod12 = (n: number): number => ((n % 12) + 12) % 12;
const listOr = <T>(list: readonly T[] | null | undefined): readonly T[] => (Array.isArray(list) ? list : []);

const CHORD_ROLES: readonly string[] = ['major', 'minor', 'seventh', 'diminished'];
const isChordRole = (role: unknown): role is ChordRole => typeof role === 'string' && CHORD_ROLES.includes(role);

type SoundLookup = (hand: Hand, buttonId: string, tick: number) => ButtonSound | undefined;

/** Sound lookups for one document; the mode list is read once, not per event. */
function soundLookup(doc: SongDocument): SoundLookup {
  const right = doc.instrument.rightHand;
  const firstRight = listOr(right?.modes)[0];
  const left = doc.instrument.leftHand;
  const leftOk = left != null && Array.isArray(left.modes);
  const modeDoc = { instrument: doc.instrument, score: { leftMode: listOr(doc.score.leftMode) as ModeChange[] } };
  return (hand, buttonId, tick) => {
    if (hand === 'R') return firstRight ? soundOf(right, firstRight.id, buttonId) : undefined;
    return leftOk ? soundOf(left, leftModeAt(modeDoc, tick), buttonId) : undefined;
  };
}

/** The button's sound in the mode in force at the tick, if it sounds at all. */
export function soundAt(doc: SongDocument, hand: Hand, buttonId: string, tick: number): ButtonSound | undefined {
  return soundLookup(doc)(hand, buttonId, tick);
}

/** Distinct pitch classes placed in the chord octave (G3 up), ascending. */
export function chordPitchClasses(pitches: readonly number[]): number[] {
  const out = new Set<number>();
  for (const p of pitches) if (Number.isFinite(p)) out.add(CHORD_OCTAVE_START + mod12(Math.round(p) - CHORD_OCTAVE_START));
  return [...out].sort((a, b) => a - b);
}

function hasRoot(sound: ButtonSound | undefined): sound is ButtonSound & { root: number } {
  return sound != null && sound.match === 'pitchClass' && typeof sound.root === 'number' && Number.isFinite(sound.root);
}

function pitchesOfSound(sound: ButtonSound | undefined, pitches: readonly number[]): number[] {
  if (!hasRoot(sound)) return [...listOr(pitches)];
  if (sound.role === 'bass' || sound.role === 'counterbass') return [BASS_OCTAVE_START + mod12(sound.root - BASS_OCTAVE_START)];
  return chordPitchClasses(listOr(sound.pitches));
}

/** One note per bass button, a chord button's distinct tones in one octave, else the event's own pitches. */
export function engravedPitches(
  doc: SongDocument,
  hand: Hand,
  buttonId: string,
  tick: number,
  pitches: readonly number[],
): number[] {
  return pitchesOfSound(soundAt(doc, hand, buttonId, tick), pitches);
}

/** Reads a chord-quality label as the staff writes it ("M", "m", "7", "d" and their longer forms). */
export function parseChordRole(text: string): ChordRole | undefined {
  if (typeof text !== 'string') return undefined;
  let t = text.trim();
  if (t.endsWith('.')) t = t.slice(0, -1);
  const lower = t.toLowerCase();
  if (t === 'M' || lower === 'maj') return 'major';
  if (t === 'm' || lower === 'min') return 'minor';
  if (t === '7') return 'seventh';
  if (['d', 'dim', 'зм', '°', 'o'].includes(lower)) return 'diminished';
  return undefined;
}

interface RoleLabel {
  tick: number;
  role: ChordRole;
}

// Searches over a tick-ordered list of role labels.
function lastAt(list: readonly RoleLabel[], tick: number, strict: boolean): number {
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (strict ? list[mid].tick < tick : list[mid].tick <= tick) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

/**
 * Adds a quality label where a chord's role differs from the one in force in
 * its bar. The score's role labels and the added ones are kept as two sorted
 * lists (added labels arrive in tick order), so each chord costs a few binary
 * searches; on equal ticks an added label counts as the later one.
 */
export function chordLabels(
  labels: readonly TextLabel[],
  chords: readonly RecordedChord[],
  score: Pick<Score, 'timeSignatures' | 'ppq'>,
): TextLabel[] {
  const base = [...listOr(labels)];
  if (chords.length === 0) return base;
  const ordered = [...chords].sort((a, b) => a.tick - b.tick);
  const bars = barsOf(score.timeSignatures, score.ppq, ordered[ordered.length - 1].tick + 1);
  const own: RoleLabel[] = [];
  for (const l of base) {
    if (l == null || l.hand !== 'L' || !Number.isFinite(l.tick)) continue;
    const role = parseChordRole(l.text);
    if (role) own.push({ tick: l.tick, role });
  }
  own.sort((a, b) => a.tick - b.tick);
  const added: RoleLabel[] = [];
  const addedLabels: TextLabel[] = [];

  // Later of two candidates; an added label wins a tie.
  const later = (a: RoleLabel | undefined, b: RoleLabel | undefined): RoleLabel | undefined =>
    !a ? b : !b ? a : b.tick >= a.tick ? b : a;

  for (const chord of ordered) {
    const bar = bars[barIndexAt(bars, chord.tick)];
    const ownAt = own[lastAt(own, chord.tick, false)];
    const addAt = added[lastAt(added, chord.tick, false)];
    let inForce = later(ownAt, addAt);
    if (inForce && inForce.tick < bar.tick) inForce = undefined;
    if (!inForce) {
      // The first label of the bar, even one after the chord.
      const ownFirst = own[lastAt(own, bar.tick, true) + 1];
      const addFirst = added[lastAt(added, bar.tick, true) + 1];
      const first = !ownFirst ? addFirst : !addFirst ? ownFirst : addFirst.tick < ownFirst.tick ? addFirst : ownFirst;
      if (first && first.tick < bar.end) inForce = first;
    }
    if (!inForce) inForce = later(own[lastAt(own, bar.tick, true)], added[lastAt(added, bar.tick, true)]);
    if (!inForce || inForce.role !== chord.role) {
      added.push({ tick: chord.tick, role: chord.role });
      addedLabels.push({ tick: chord.tick, hand: 'L', text: CHORD_ROLE_LABEL[chord.role] });
    }
  }
  // Stable: on equal ticks the score's labels stay before the added ones.
  return [...base, ...addedLabels].sort((a, b) => (a?.tick ?? 0) - (b?.tick ?? 0));
}

function registerMarks(doc: SongDocument): RegisterMark[] {
  const sets = registersOf(doc.instrument);
  const changes = doc.score.registers;
  const out: RegisterMark[] = [];
  const add = (hand: Hand, list: readonly RegisterChange[] | undefined): void => {
    for (const c of listOr(list)) {
      if (c == null) continue;
      const found = findRegister(listOr(hand === 'R' ? sets?.right : sets?.left), c.register);
      if (found) out.push({ hand, tick: c.tick, ...registerSummary(found) });
    }
  };
  add('R', changes?.right);
  add('L', changes?.left);
  return out;
}

const cache = new WeakMap<SongDocument, Map<string, EngravingModel>>();

/** The staff's model of a document, built once per document and chord choice. */
export function buildEngraving(doc: SongDocument, choice?: ChordChoice | null): EngravingModel {
  const fromFile = doc.score.chordNotes;
  const effective: ChordChoice | undefined =
    choice === 'full' || choice === 'single' ? choice : fromFile === 'full' || fromFile === 'single' ? fromFile : undefined;
  const key = effective ?? '';
  let perDoc = cache.get(doc);
  const hit = perDoc?.get(key);
  if (hit) return hit;

  const score = doc.score;
  const input: PitchedEvent[] = [];
  const chords: RecordedChord[] = [];
  const lookup = soundLookup(doc);
  // Many presses share a button: its engraved tones are worked out once.
  const ofSound = new Map<ButtonSound, readonly number[]>();
  const soundPitches = (sound: ButtonSound): readonly number[] => {
    let p = ofSound.get(sound);
    if (!p) ofSound.set(sound, (p = pitchesOfSound(sound, [])));
    return p;
  };
  for (const e of listOr(score.events)) {
    if (e == null || (e.hand !== 'R' && e.hand !== 'L')) continue;
    const hand: Hand = e.hand;
    const sound = lookup(hand, e.button, e.tick);
    const written = Array.isArray(e.written) && e.written.length > 0 ? e.written : null;
    let pitches: readonly number[] = written ?? (hasRoot(sound) ? soundPitches(sound) : listOr(e.pitches));
    if (effective && hand === 'L' && hasRoot(sound) && isChordRole(sound.role)) {
      if (effective === 'full') pitches = soundPitches(sound);
      else {
        if (pitches.length > 1) pitches = [CHORD_OCTAVE_START + mod12(sound.root - CHORD_OCTAVE_START)];
        chords.push({ tick: e.tick, role: sound.role });
      }
    }
    input.push({ event: e, pitches });
  }

  const labels = effective === 'single' ? chordLabels(listOr(score.labels), chords, score) : [...listOr(score.labels)];
  const model = layoutNotation(input, score, {
    slurs: score.slurs,
    dynamics: score.dynamics,
    bellows: score.bellows,
    labels,
    hints: score.hints,
    registers: registerMarks(doc),
  });
  if (!perDoc) {
    perDoc = new Map();
    cache.set(doc, perDoc);
  }
  perDoc.set(key, model);
  return model;
}
