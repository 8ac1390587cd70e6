// The scheduler's pass: every press and beat that begins before the horizon,
// one look-ahead past the scheduled position, is placed on the audio clock.
// A pass may start hundreds of voices and makes no object for any of them:
// the collector's pauses fall where script allocates, and one inside a pass
// would hold up the next.
import type { PositionClock } from './engine-clock';
import { finite } from './engine-clock';
import type { Voices } from './engine-voices';
import type { Hand, Reed } from '../package';

/** The parts of a plan's press, beat and count-in that the engine reads. */
export type EngineReed = Reed;
export interface EnginePress {
  hand: Hand;
  pitches: readonly number[];
  /** Absent or empty: one plain reed. */
  reeds?: readonly EngineReed[];
  /** Absent means 1. */
  gain?: number;
  start: number;
  end: number;
}
export interface EngineBeat {
  time: number;
  accent: boolean;
}
export interface EngineCountIn {
  beats: number;
  /** Seconds between clicks at rate 1. */
  interval: number;
  /** Every barBeats-th click, counted from the first, is accented. */
  barBeats: number;
}

export const LOOK_AHEAD = 0.15;
export const PERIOD_MS = 25;
const CLICK_LATENESS = 0.01;
const CLICK_TOLERANCE = 0.000001;
const PLAIN_REED: readonly EngineReed[] = [{ offset: 0 }];
const NO_PITCHES: readonly number[] = [];

/**
 * The items with a usable time (`at` gives NaN for the others), sorted by it.
 * A plan's lists come sorted and whole, and are kept as they are rather than
 * copied and sorted again on every load.
 */
function inOrder<T>(items: readonly T[], at: (item: T) => number): readonly T[] {
  let last = -Infinity;
  for (const item of items) {
    const t = at(item);
    if (!(t >= last)) return items.filter((x) => !Number.isNaN(at(x))).sort((a, b) => at(a) - at(b));
    last = t;
  }
  return items;
}

export class Scheduler {
  private notes: readonly EnginePress[] = [];
  private beats: readonly EngineBeat[] = [];
  private nextNote = 0;
  private nextBeat = 0;
  /** The position the cursors were set from. */
  private from = 0;
  private readonly muted: Record<Hand, boolean> = { R: false, L: false };
  private readonly reedOverride: Record<Hand, readonly EngineReed[] | null> = { R: null, L: null };
  /** The notes' indices by the time each is let go, for `stockWanted`. */
  private closing = new Uint32Array(0);
  private closingFor: readonly EnginePress[] | null = null;
  metronome = false;

  constructor(private readonly clock: PositionClock, private readonly voices: Voices) {}

  load(presses: readonly EnginePress[], beats: readonly EngineBeat[]): void {
    // A press or beat without a usable time cannot be placed on the clock.
    this.notes = inOrder(presses, (p) => p && finite(p.start) && finite(p.end) ? p.start : NaN);
    this.beats = inOrder(beats, (b) => b && finite(b.time) ? b.time : NaN);
    this.closingFor = null;
    this.restart(0);
  }

  isMuted(hand: Hand): boolean {
    return this.muted[hand];
  }

  setMuted(hand: Hand, muted: boolean): void {
    this.muted[hand] = muted;
  }

  setReeds(hand: Hand, reeds: readonly EngineReed[] | null | undefined): void {
    this.reedOverride[hand] = reeds && reeds.length > 0 ? reeds : null;
  }

  /** Sets the cursors to what is not over at `position`. */
  restart(position: number): void {
    this.from = position;
    let i = 0;
    while (i < this.notes.length && this.over(this.notes[i])) i++;
    this.nextNote = i;
    let c = 0;
    while (c < this.beats.length && this.beats[c].time < position - CLICK_TOLERANCE) c++;
    this.nextBeat = c;
  }

  /** Passes over the presses and beats that begin before `position`, as placed already. */
  skipBefore(position: number): void {
    while (this.nextNote < this.notes.length && this.notes[this.nextNote].start < position) this.nextNote++;
    while (this.nextBeat < this.beats.length && this.beats[this.nextBeat].time < position) this.nextBeat++;
  }

  /** Begun before the position the cursors were set from, and released by it. */
  private over(press: EnginePress): boolean {
    return press.start < this.from && Math.max(press.end, press.start) <= this.from;
  }

  /** Places what begins before one look-ahead from `now`, cut at `loopEnd`. */
  pass(now: number, loopEnd: number): void {
    const clock = this.clock;
    const horizon = Math.min(loopEnd, clock.ahead(now + LOOK_AHEAD));

    while (this.nextNote < this.notes.length && this.notes[this.nextNote].start < horizon) {
      const press = this.notes[this.nextNote++];
      if (this.muted[press.hand]) continue;
      // Cursors start at the first press not over; later ones may be over too.
      if (this.over(press)) continue;
      // An end before the start still gets its attack and release.
      const endTime = clock.toCtx(Math.min(Math.max(press.end, press.start), loopEnd));
      if (endTime <= now) continue;
      const startTime = Math.max(clock.toCtx(press.start), now);
      const own = this.reedOverride[press.hand] ?? press.reeds;
      const reeds = own && own.length > 0 ? own : PLAIN_REED;
      const gain = finite(press.gain) && press.gain >= 0 ? press.gain : 1;
      const level = gain / Math.sqrt(reeds.length);
      for (const pitch of press.pitches ?? NO_PITCHES) {
        for (const reed of reeds) {
          const note = pitch + (reed?.offset ?? 0);
          if (!finite(note)) continue;
          this.voices.start(press.hand, note, startTime, endTime, finite(reed?.detune) ? reed.detune : 0, level);
        }
      }
    }

    while (this.nextBeat < this.beats.length && this.beats[this.nextBeat].time < horizon) {
      const beat = this.beats[this.nextBeat++];
      const t = clock.toCtx(beat.time);
      if (this.metronome && t >= now - CLICK_LATENESS) this.voices.click(Math.max(t, now), beat.accent);
    }
  }

  /**
   * The most sampled voices a pass after play or seek takes at once, anywhere
   * in the piece: of the presses under way at that point and of those that
   * begin within one look-ahead (and one period).
   */
  stockWanted(): number {
    const width = (LOOK_AHEAD + PERIOD_MS / 1000) * this.clock.rate;
    const notes = this.notes;
    const count = (p: EnginePress) => {
      const own = this.reedOverride[p.hand] ?? p.reeds;
      return (p.pitches?.length ?? 0) * (own && own.length > 0 ? own.length : 1);
    };
    // A press is taken by a pass from a point p when p lies in
    // (start − width, max(end, start)]; the most at once is found by sweeping
    // the openings (in the notes' order) against the closings sorted.
    const until = (i: number) => Math.max(notes[i].end, notes[i].start);
    // The closings depend on the notes alone: a tempo or reed change reuses them.
    if (this.closingFor !== notes) {
      this.closing = Uint32Array.from(notes.keys()).sort((a, b) => until(a) - until(b));
      this.closingFor = notes;
    }
    const closing = this.closing;
    let most = 0;
    let sum = 0;
    for (let i = 0, c = 0; i < notes.length; i++) {
      const opens = notes[i].start - width;
      while (c < closing.length && until(closing[c]) < opens) sum -= count(notes[closing[c++]]);
      sum += count(notes[i]);
      if (sum > most) most = sum;
    }
    return most;
  }
}
