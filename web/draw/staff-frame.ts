// What one staff frame knows once its geometry is fixed: staff space, the
// staves' lines, the time axis and the visible window. The note and mark
// painters read it and never recompute any of it.
import type { Hand } from '../format';
import type { EngravingModel, NoteHead } from '../notation';
import { InstrumentPalette } from './palette';

export const StaffPalette = Object.freeze({
  ink: 'rgba(236, 231, 221, 0.92)',
  lines: 'rgba(236, 231, 221, 0.42)',
  header: 'rgba(17, 14, 12, 0.97)',
  area: 'rgba(0, 0, 0, 0.3)',
});

export const playheadColour = 'rgba(229, 72, 77, 0.85)';
export const pastAlpha = 0.45;

/** Bottom and top line steps of each staff. */
export const bottomLineStep: Readonly<Record<Hand, number>> = Object.freeze({ R: 30, L: 18 });
export const topLineStep: Readonly<Record<Hand, number>> = Object.freeze({ R: 38, L: 26 });
export const middleLineStep: Readonly<Record<Hand, number>> = Object.freeze({ R: 34, L: 22 });

/** Where a frame's staff lies on the canvas and which ticks it shows. */
export interface StaffPlacement {
  /** Staff space in px. */
  a: number;
  /** Treble top line, treble bottom line, bass bottom line. */
  yTop: number;
  yR: number;
  yL: number;
  /** Music area. */
  xL: number;
  xR: number;
  /** x of tick 0 before scrolling and px per tick; x(tick) = origin + tick × Q. */
  origin: number;
  Q: number;
  /** Current tick. */
  t: number;
  leftTick: number;
  rightTick: number;
}

/** What the parts of the staff draw with: the placement, the context and the model. */
export interface StaffFrame extends StaffPlacement {
  ctx: CanvasRenderingContext2D;
  model: EngravingModel;
  hidden: Readonly<Partial<Record<Hand, boolean>>>;
  /** The music font at 4a, set on the context. */
  font: string;
}

export const xOf = (f: StaffFrame, tick: number): number => f.origin + tick * f.Q;

/** y of a step on a hand's staff. */
export const yOf = (f: StaffFrame, hand: Hand, step: number): number =>
  (hand === 'R' ? f.yR : f.yL) - (step - bottomLineStep[hand]) * (f.a / 2);

/** First index whose key is at or after v (list sorted by key). */
export function lowerBound<T>(list: readonly T[], v: number, key: (e: T) => number): number {
  let lo = 0;
  let hi = list.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (key(list[mid]) < v) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/** Finger colour while the head's event sounds, else ink. */
export function headColour(f: StaffFrame, head: NoteHead): string {
  const ev = f.model.events[head.event];
  if (!ev || !(ev.tick <= f.t && f.t < ev.end)) return StaffPalette.ink;
  const fingers = InstrumentPalette.fingers;
  if (ev.finger == null || !Number.isFinite(ev.finger)) return InstrumentPalette.hand;
  const n = fingers.length;
  return fingers[(((ev.finger - 1) % n) + n) % n];
}

