// Score-time arithmetic: ticks ↔ seconds, bar and beat numbers, the
// expression curve. Pure; nothing here reports an error.
import type { TempoPoint, TimeSignature } from '../package';

// ------------------------------------------------------------------ search

type NumberKeys<T> = { [K in keyof T]: T[K] extends number ? K : never }[keyof T];
export type KeyOf<T> = NumberKeys<T> | ((entry: T) => number);

/**
 * Index of the last entry whose key is at or before `value` (the last of equal
 * keys), −1 when there is none. Binary search over the list as stored.
 */
export function lastAtOrBefore<T>(list: ArrayLike<T>, value: number, key: KeyOf<T>): number {
  let low = 0;
  let high = list.length - 1;
  let answer = -1;
  // Two loops rather than one with a getter: this runs many times a frame.
  if (typeof key === 'function') {
    while (low <= high) {
      const middle = (low + high) >>> 1;
      if (key(list[middle]) <= value) {
        answer = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
  } else {
    while (low <= high) {
      const middle = (low + high) >>> 1;
      if ((list[middle][key] as unknown as number) <= value) {
        answer = middle;
        low = middle + 1;
      } else {
        high = middle - 1;
      }
    }
  }
  return answer;
}

/** lastAtOrBefore over a plain list of numbers. */
function lastNumberAtOrBefore(list: Float64Array, value: number): number {
  let low = 0;
  let high = list.length - 1;
  let answer = -1;
  while (low <= high) {
    const middle = (low + high) >>> 1;
    if (list[middle] <= value) {
      answer = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return answer;
}

// -------------------------------------------------------------- tempo map

/** Ticks per quarter used when a score's own value is unusable. */
export const fallbackPpq = 960;
export const defaultBpm = 120;

/** A positive, finite ppq; anything else would divide by zero below. */
export function usablePpq(ppq: number): number {
  return Number.isFinite(ppq) && ppq > 0 ? ppq : fallbackPpq;
}

function usableStep(secPerTick: number): boolean {
  return Number.isFinite(secPerTick) && secPerTick > 0;
}

export interface TempoSegment {
  tick: number;
  sec: number;
  secPerTick: number;
}

// A time that lies this close to a whole tick's time is that tick.
const snapTicks = 1e-6;

/**
 * Converts between score ticks and score seconds.
 *
 * Exact round trip: both directions use the same segment numbers (tick, sec,
 * secPerTick), and secondsToTick does not trust its division. It rounds the
 * real answer to the nearest whole tick k, recomputes k's time with the very
 * expression tickToSeconds uses, and returns k when that time is the given
 * one (or the answer is within a millionth of a tick of k). Floating-point
 * arithmetic is deterministic, so the time of a whole tick maps back to that
 * tick, never a hair before it, as long as the division lands within half a
 * tick of it, which holds far beyond the length of any real score.
 *
 * Tempo points whose tick is not a finite number, or whose bpm is not a
 * positive number that gives a usable beat length, are left out: the tempo
 * before them goes on (120 bpm when none is left).
 */
export class TempoMap {
  readonly ppq: number;
  readonly segments: readonly TempoSegment[];
  // The segments again as flat numbers, for lookups on every pass and frame.
  private readonly ticks: Float64Array;
  private readonly secs: Float64Array;
  private readonly steps: Float64Array;

  constructor(ppq: number, tempo: readonly TempoPoint[] | null | undefined) {
    this.ppq = usablePpq(ppq);
    const ppqNow = this.ppq;
    const points = (Array.isArray(tempo) ? tempo : []).filter(
      (p) => p != null && Number.isFinite(p.tick) && p.bpm > 0 && usableStep(60 / (p.bpm * ppqNow)),
    );
    // Array.prototype.sort is stable: points on one tick keep their file order.
    const sorted = points.length > 0 ? [...points].sort((a, b) => a.tick - b.tick) : [{ tick: 0, bpm: defaultBpm }];
    const segments: TempoSegment[] = [];
    for (const p of sorted) {
      const secPerTick = 60 / (p.bpm * this.ppq);
      const prev = segments[segments.length - 1];
      const sec = prev ? prev.sec + (p.tick - prev.tick) * prev.secPerTick : 0;
      segments.push({ tick: p.tick, sec, secPerTick });
    }
    this.segments = segments;
    this.ticks = Float64Array.from(segments, (g) => g.tick);
    this.secs = Float64Array.from(segments, (g) => g.sec);
    this.steps = Float64Array.from(segments, (g) => g.secPerTick);
  }

  tickToSeconds(tick: number): number {
    const i = Math.max(0, lastNumberAtOrBefore(this.ticks, tick));
    return this.secs[i] + (tick - this.ticks[i]) * this.steps[i];
  }

  secondsToTick(seconds: number): number {
    const i = Math.max(0, lastNumberAtOrBefore(this.secs, seconds));
    const tick = this.ticks[i] + (seconds - this.secs[i]) / this.steps[i];
    const whole = Math.round(tick);
    if (whole === tick) return whole;
    if (this.tickToSeconds(whole) === seconds || Math.abs(tick - whole) <= snapTicks) return whole;
    return tick;
  }
}

// -------------------------------------------------------- bars and beats

export interface BarBeat {
  bar: number;
  beat: number;
}

/** A signature whose num and den are positive, finite numbers. */
function usableSignature(s: TimeSignature | null | undefined): s is TimeSignature {
  return s != null && Number.isFinite(s.tick) && Number.isFinite(s.num) && Number.isFinite(s.den) && s.num > 0 && s.den > 0;
}

const defaultSignatures: readonly TimeSignature[] = [{ tick: 0, num: 4, den: 4 }];

/**
 * The time signatures as the arithmetic uses them: in stored order, without
 * unusable entries (they are read as not written), 4/4 from tick 0 when none
 * is left.
 */
export function usableSignatures(list: readonly TimeSignature[] | null | undefined): readonly TimeSignature[] {
  const kept = (Array.isArray(list) ? list : []).filter(usableSignature);
  return kept.length > 0 ? kept : defaultSignatures;
}

// Bar and beat positions are whole-tick ratios, but a bar start that is not a
// whole tick comes back from seconds a hair off; that hair is not a bar.
const barEpsilon = 1e-9;

interface BarStretch {
  tick: number;
  /** Tick of the following signature, Infinity for the last. */
  next: number;
  num: number;
  den: number;
  barLength: number;
  beatLength: number;
  /** Number of the stretch's first bar. */
  firstBar: number;
  /** Bars in the stretch, the cut-short last one counted whole. */
  bars: number;
}

/**
 * Bar arithmetic over one signature list, prepared once so that each lookup
 * is a binary search. The free functions below answer the same questions.
 */
export class BarMap {
  readonly ppq: number;
  readonly signatures: readonly TimeSignature[];
  private readonly stretches: BarStretch[];

  constructor(ppq: number, signatures: readonly TimeSignature[] | null | undefined) {
    this.ppq = usablePpq(ppq);
    this.signatures = usableSignatures(signatures);
    const stretches: BarStretch[] = [];
    let counter = 1;
    this.signatures.forEach((s, i) => {
      const next = i + 1 < this.signatures.length ? this.signatures[i + 1].tick : Infinity;
      const beatLength = (this.ppq * 4) / s.den;
      const barLength = (this.ppq * 4 * s.num) / s.den;
      const bars = next === Infinity ? Infinity : Math.ceil(((next - s.tick) * s.den) / (this.ppq * 4 * s.num) - barEpsilon);
      stretches.push({ tick: s.tick, next, num: s.num, den: s.den, barLength, beatLength, firstBar: counter, bars });
      counter += bars;
    });
    this.stretches = stretches;
  }

  /** The signature in force at a tick: the last at or before it, else the first. */
  indexAt(tick: number): number {
    const i = lastAtOrBefore(this.stretches, tick, 'tick');
    return i < 0 ? 0 : i;
  }

  signatureAt(tick: number): TimeSignature {
    return this.signatures[this.indexAt(tick)];
  }

  barBeatOfTick(tick: number): BarBeat {
    const s = this.stretches[this.indexAt(tick)];
    const offset = tick - s.tick;
    // Ratios of whole numbers divide exactly enough for floor to be right.
    const bars = Math.floor((offset * s.den) / (this.ppq * 4 * s.num) + barEpsilon);
    const inBar = Math.max(0, offset - (bars * this.ppq * 4 * s.num) / s.den);
    const beat = Math.min(Math.floor((inBar * s.den) / (this.ppq * 4) + barEpsilon), Math.ceil(s.num) - 1);
    return { bar: s.firstBar + bars, beat: beat + 1 };
  }

  barStartTick(bar: number): number {
    const list = this.stretches;
    // A stretch of no bars shares its first bar number with the next one and
    // comes before it, so the last of equal numbers is the one with bars.
    const s = list[Math.max(0, lastAtOrBefore(list, bar, 'firstBar'))];
    const n = Math.max(0, bar - s.firstBar);
    return s.tick + (n * this.ppq * 4 * s.num) / s.den;
  }
}

/** Bar and beat (both from 1) of a tick under the time signatures. */
export function barBeatOfTick(tick: number, ppq: number, signatures: readonly TimeSignature[] | null | undefined): BarBeat {
  return new BarMap(ppq, signatures).barBeatOfTick(tick);
}

/** First tick of a bar; bars below 1 give the first signature's tick. */
export function barStartTick(bar: number, ppq: number, signatures: readonly TimeSignature[] | null | undefined): number {
  return new BarMap(ppq, signatures).barStartTick(bar);
}

// ------------------------------------------------------- expression curve

export interface CurvePoint {
  time: number;
  value: number;
  shape: string;
}

/**
 * The curve's value at a time. A "linear" point ramps from the point before
 * it; any other shape holds the previous value until its time. Before the
 * first point its value, after the last the last value; an empty curve gives
 * the fallback.
 */
export function expressionAt(curve: readonly CurvePoint[], time: number, fallback = 1): number {
  if (curve.length === 0) return fallback;
  const i = lastAtOrBefore(curve, time, 'time');
  if (i < 0) return curve[0].value;
  const a = curve[i];
  const b = curve[i + 1];
  // The search makes b later than t; the check keeps a point whose time is
  // no number from giving NaN.
  if (b && b.shape === 'linear' && b.time > a.time) {
    return a.value + ((b.value - a.value) * (time - a.time)) / (b.time - a.time);
  }
  return a.value;
}
