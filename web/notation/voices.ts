// Rhythm and voices: performed ticks become one readable voice per hand.
import type { Hand, ScoreEvent } from '../format';
import { BarCursor, barIndexBefore } from './bars';
import type { KeyNote } from './key';
import type { Bar, EngravedEvent, GraceGroup, NoteHead, NoteSegment } from './model';
import { eachValue, gridOf, roundToGrid } from './values';

/** A score event with the pitches the staff shows for it. */
export interface PitchedEvent {
  event: ScoreEvent;
  pitches: readonly number[];
}

interface ChordNote {
  pitch: number;
  event: number;
}

interface EngravedChord {
  tick: number;
  end: number;
  notes: ChordNote[];
}

export interface Voices {
  events: EngravedEvent[];
  segments: Record<Hand, NoteSegment[]>;
  graces: Record<Hand, GraceGroup[]>;
  keyNotes: KeyNote[];
}

const HANDS: readonly Hand[] = ['R', 'L'];

const isHand = (h: unknown): h is Hand => h === 'R' || h === 'L';

/** Playable MIDI numbers only; anything else cannot be placed on a staff. */
const playable = (p: number): boolean => Number.isInteger(p) && p >= 0 && p <= 127;

function cleanPitches(pitches: readonly number[] | null | undefined): readonly number[] {
  if (!Array.isArray(pitches)) return [];
  return pitches.every(playable) ? pitches : pitches.filter(playable);
}

function engravedEvent(e: ScoreEvent, hand: Hand, pitchCount: number): EngravedEvent {
  const out: EngravedEvent = {
    hand,
    tick: e.tick,
    end: e.tick + e.dur,
    finger: typeof e.finger === 'number' ? e.finger : null,
    id: e.id,
  };
  if (pitchCount === 1 && typeof e.alter === 'number') out.alter = e.alter;
  if (Array.isArray(e.articulations)) {
    out.articulations = e.articulations.every((a) => typeof a === 'string')
      ? e.articulations
      : e.articulations.filter((a) => typeof a === 'string');
  }
  return out;
}

function newHead(pitch: number, event: number, tieToNext: boolean): NoteHead {
  return { pitch, alter: 0, step: 0, accidental: null, event, tieToNext };
}

/** Chord ends: legato up to the next onset when close, otherwise a rounded detached value. */
function regulariseEnds(chords: EngravedChord[], ppq: number): void {
  for (let i = 0; i < chords.length; i++) {
    const c = chords[i];
    const next = chords[i + 1];
    if (next) {
      const k = next.tick;
      const gap = k - c.end;
      if (gap < ppq / 4 || (c.end >= c.tick + 0.75 * (k - c.tick) && gap <= ppq / 2)) {
        c.end = k;
        continue;
      }
    }
    const x = c.end - c.tick >= ppq / 2 ? ppq / 4 : ppq / 8;
    c.end = c.tick + Math.max(x, Math.floor((c.end - c.tick) / x + 0.5) * x);
  }
}

/**
 * Fills [start, end) with segments cut at bar lines. Past the last bar the span
 * is cut: a rounded-up last chord must not run on without bars.
 */
function fillSpan(
  out: NoteSegment[],
  hand: Hand,
  start: number,
  end: number,
  chord: EngravedChord | null,
  events: readonly EngravedEvent[],
  bars: readonly Bar[],
  cursor: BarCursor,
  ppq: number,
): void {
  const first = out.length;
  const rest = chord === null;
  let x = start;
  while (x < end) {
    const bar = bars[cursor.at(x)];
    const pieceEnd = Math.min(end, bar.end);
    if (!(pieceEnd > x)) break;
    if (rest && x === bar.tick && pieceEnd === bar.end) {
      out.push({
        hand, tick: x, len: bar.end - bar.tick, value: 4, dots: 0, rest: true, wholeBar: true,
        heads: [], beam: null, stemUp: true,
      });
    } else {
      eachValue(x, pieceEnd, bar.tick, bar.end, ppq, rest, (tick, len, value, dots) => {
        out.push({
          hand, tick, len, value, dots, rest, wholeBar: false,
          heads: chord ? chord.notes.map((n) => newHead(n.pitch, n.event, true)) : [],
          beam: null, stemUp: true,
        });
      });
    }
    x = pieceEnd;
  }
  if (!chord || out.length === first) return;
  for (const h of out[out.length - 1].heads) h.tieToNext = false;
  if (!chord.notes.some((n) => events[n.event].articulations?.length)) return;
  const names: string[] = [];
  const seen = new Set<number>();
  for (const n of chord.notes) {
    if (seen.has(n.event)) continue;
    seen.add(n.event);
    for (const a of events[n.event].articulations ?? []) if (!names.includes(a)) names.push(a);
  }
  if (names.length > 0) out[first].articulations = names;
}

/** An event the staff can place in time: a hand, a finite tick and duration. */
export function isEngravable(p: PitchedEvent | null | undefined): p is PitchedEvent {
  return p != null && p.event != null && isHand(p.event.hand) && Number.isFinite(p.event.tick) && Number.isFinite(p.event.dur);
}

export function buildVoices(input: readonly PitchedEvent[], ppq: number, bars: readonly Bar[]): Voices {
  const g = gridOf(ppq);
  const graceBound = ppq / 12;
  const usable: PitchedEvent[] = input.every((p) => isEngravable(p)) ? [...input] : input.filter(isEngravable);
  // Scores come in tick order; otherwise a stable sort keeps score order among equal ticks.
  let sorted = true;
  for (let k = 1; k < usable.length && sorted; k++) sorted = usable[k - 1].event.tick <= usable[k].event.tick;
  const ordered = sorted ? usable : usable.sort((a, b) => a.event.tick - b.event.tick);

  const events: EngravedEvent[] = [];
  // Key estimation only needs the weight of each pitch class, so it is summed here.
  const weights = new Array<number>(12).fill(0);
  const chords: Record<Hand, EngravedChord[]> = { R: [], L: [] };
  const graces: Record<Hand, GraceGroup[]> = { R: [], L: [] };

  for (const { event: e, pitches: raw } of ordered) {
    const hand = e.hand as Hand;
    const pitches = cleanPitches(raw);
    const i = events.length;
    events.push(engravedEvent(e, hand, pitches.length));
    for (const p of pitches) weights[p % 12] += e.dur;
    // An event with nothing to show keeps its place in the list and takes no time.
    if (pitches.length === 0) continue;
    const s = roundToGrid(e.tick, g);
    if (e.dur < graceBound) {
      const groups = graces[hand];
      const last = groups[groups.length - 1];
      const heads = pitches.map((p) => newHead(p, i, false));
      if (last && last.tick === s) last.heads.push(...heads);
      else groups.push({ hand, tick: s, heads });
      continue;
    }
    const end = Math.max(s + g, roundToGrid(e.tick + e.dur, g));
    const list = chords[hand];
    const last = list[list.length - 1];
    if (last && last.tick === s) {
      last.end = Math.max(last.end, end);
      for (const p of pitches) if (!last.notes.some((n) => n.pitch === p)) last.notes.push({ pitch: p, event: i });
    } else {
      const notes: ChordNote[] = [];
      for (const p of pitches) if (!notes.some((n) => n.pitch === p)) notes.push({ pitch: p, event: i });
      list.push({ tick: s, end, notes });
    }
  }

  const segments: Record<Hand, NoteSegment[]> = { R: [], L: [] };
  for (const hand of HANDS) {
    const list = chords[hand];
    regulariseEnds(list, ppq);
    if (list.length === 0 || bars.length === 0) continue;
    const out = segments[hand];
    const at = new BarCursor(bars);
    let cursor = bars[0].tick;
    for (let k = 0; k < list.length; k++) {
      const c = list[k];
      if (c.tick > cursor) fillSpan(out, hand, cursor, c.tick, null, events, bars, at, ppq);
      const end = k + 1 < list.length ? Math.min(c.end, list[k + 1].tick) : c.end;
      fillSpan(out, hand, c.tick, end, c, events, bars, at, ppq);
      cursor = end;
    }
    const bar = bars[barIndexBefore(bars, cursor)];
    if (cursor < bar.end) fillSpan(out, hand, cursor, bar.end, null, events, bars, at, ppq);
  }
  const keyNotes: KeyNote[] = weights.map((dur, pc) => ({ pitches: [pc], dur }));
  return { events, segments, graces, keyNotes };
}
