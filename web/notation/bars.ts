// The bar list of the staff, cut from the time signatures.
import type { TimeSignature } from '../format';
import { lastAtOrBefore, usablePpq, usableSignatures } from '../audio';
import type { Bar } from './model';

// No real piece comes near these; they keep a wild end tick or metre from
// making the staff endless.
export const MAX_BARS = 20_000;
export const MAX_BAR_QUARTERS = 64;

/**
 * Bars from the time signatures up to an end tick. Signatures that cannot make
 * a bar (non-positive or non-finite numbers) count as not written, as in the
 * tempo arithmetic; so does one whose bar is longer than 64 quarters, and one
 * that steps back in time, so the bars always follow each other.
 */
export function barsOf(timeSignatures: readonly TimeSignature[] | null | undefined, ppq: number, endTick: number): Bar[] {
  const q = usablePpq(ppq);
  const sigs: TimeSignature[] = [];
  for (const s of usableSignatures(timeSignatures)) {
    const length = ((q * 4) / s.den) * s.num;
    if (!(length <= MAX_BAR_QUARTERS * q)) continue;
    if (sigs.length === 0 || s.tick >= sigs[sigs.length - 1].tick) sigs.push(s);
  }
  if (sigs.length === 0) sigs.push({ tick: 0, num: 4, den: 4 });
  const end = Number.isFinite(endTick) ? endTick : 0;
  const bars: Bar[] = [];
  for (let i = 0; i < sigs.length; i++) {
    const s = sigs[i];
    const length = ((q * 4) / s.den) * s.num;
    const last = i === sigs.length - 1;
    const limit = last ? Math.max(end, s.tick + 1) : sigs[i + 1].tick;
    const cut = last ? Infinity : sigs[i + 1].tick;
    for (let n = 0; bars.length < MAX_BARS; n++) {
      const start = s.tick + n * length;
      if (!(start < limit)) break;
      bars.push({ tick: start, end: Math.min(start + length, cut), num: s.num, den: s.den });
    }
  }
  return bars;
}

const barTick = (b: Bar): number => b.tick;

/** Index of the bar that holds a tick: the last starting at or before it, else the first. */
export function barIndexAt(bars: readonly Bar[], tick: number): number {
  return Math.max(0, lastAtOrBefore(bars, tick, barTick));
}

/** Index of the bar that holds the instant just before a tick. */
export function barIndexBefore(bars: readonly Bar[], tick: number): number {
  let lo = 0;
  let hi = bars.length - 1;
  let found = 0;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (bars[mid].tick < tick) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

/**
 * The bar of each tick for a pass whose ticks mostly move forward: steps on
 * from the last answer instead of searching, so a whole voice costs one walk
 * over the bars. A tick that goes back falls back to a search.
 */
export class BarCursor {
  private i = 0;
  constructor(private readonly bars: readonly Bar[]) {}

  at(tick: number): number {
    const bars = this.bars;
    let i = this.i;
    if (i >= bars.length || tick < bars[i].tick) i = barIndexAt(bars, tick);
    else while (i + 1 < bars.length && bars[i + 1].tick <= tick) i++;
    this.i = i;
    return i;
  }
}
