// The staff strip: a grand staff scrolling right to left under a fixed
// playhead, with a fixed header (clefs, key and time of the current bar) that
// the music passes under. Sizes are in staff spaces (a, px).
import type { Hand } from '../format';
import { keyAt, type Bar, type EngravingModel } from '../notation';
import { sansFamily, type Rect } from './canvas';
import { MusicGlyphs, accidentalGlyphs, musicFont, musicFontReady, timeDigit } from './glyphs';
import { drawHandNotes } from './staff-notes';
import { drawStaffMarks } from './staff-marks';
import {
  StaffPalette,
  bottomLineStep,
  lowerBound,
  middleLineStep,
  playheadColour,
  topLineStep,
  yOf,
  type StaffFrame,
  type StaffPlacement,
} from './staff-frame';

export { StaffPalette, playheadColour } from './staff-frame';

export interface StaffExtents {
  /** Spaces above the treble top line. */
  above: number;
  /** Spaces between the treble bottom line and the bass top line. */
  gap: number;
  /** Spaces below the bass bottom line. */
  below: number;
  /** Dynamics baseline below the treble bottom line, in spaces. */
  dynamics: number;
}

export interface KeyTimeChange {
  from: number;
  to: number;
  kept: number;
  naturals: number;
  signs: number;
  time: boolean;
  /** In spaces. */
  width: number;
}

export interface StaffOptions {
  /** Hands whose notes are not shown. */
  hidden?: Readonly<Partial<Record<Hand, boolean>>>;
  /**
   * False leaves out the strip's shade and its staff lines, which never move: the
   * caller keeps them in a cached picture drawn with `drawStaffGround`.
   */
  ground?: boolean;
}

/** Treble-staff steps of the key signature's signs; the bass staff sits 14 steps lower. */
export const sharpSteps: readonly number[] = Object.freeze([38, 35, 39, 36, 33, 37, 34]);
export const flatSteps: readonly number[] = Object.freeze([34, 37, 33, 36, 32, 35, 31]);

export const maxStaffSpace = 12;
/** Spaces per quarter note along the time axis. */
export const spacesPerQuarter = 7.5;
/** Where the playhead comes to rest, as a share of the music area. */
export const playheadShare = 0.22;
/** Tick 0 lies this many spaces right of the header. */
export const leadIn = 2.2;


// ------------------------------------------------------------------ extents

const extentsCache = new WeakMap<EngravingModel, StaffExtents>();

function computeExtents(model: EngravingModel): StaffExtents {
  const top: Record<Hand, number> = { R: 38, L: 26 };
  const bottom: Record<Hand, number> = { R: 30, L: 18 };
  for (const hand of ['R', 'L'] as const) {
    for (const seg of model.segments[hand] ?? []) {
      if (seg.rest || seg.heads.length === 0) continue;
      const hi = seg.heads[seg.heads.length - 1].step + 1;
      const lo = seg.heads[0].step - 1;
      const stem = seg.value === 4 ? 0 : 7;
      if (seg.stemUp) {
        top[hand] = Math.max(top[hand], hi + stem);
        bottom[hand] = Math.min(bottom[hand], lo);
      } else {
        top[hand] = Math.max(top[hand], hi);
        bottom[hand] = Math.min(bottom[hand], lo - stem);
      }
    }
    for (const g of model.graces[hand] ?? []) {
      if (g.heads.length === 0) continue;
      top[hand] = Math.max(top[hand], g.heads[g.heads.length - 1].step + 6);
      bottom[hand] = Math.min(bottom[hand], g.heads[0].step - 1);
    }
  }
  for (const h of model.hints) {
    if (h.hand !== 'R' && h.hand !== 'L') continue;
    top[h.hand] = Math.max(top[h.hand], h.step + 2);
    bottom[h.hand] = Math.min(bottom[h.hand], h.step - 2);
  }
  const labelR = model.labels.some((l) => l.hand === 'R');
  const labelL = model.labels.some((l) => l.hand === 'L');
  const f = Math.max(0, (30 - bottom.R) / 2);
  const u = Math.max(0, (top.L - 26) / 2) + (labelL ? 2.4 : 0);
  const m = model.dynamics.length > 0 ? 2.6 : 0;
  const above = Math.max(
    4,
    (top.R - 38) / 2 + 1 + (labelR ? 2.4 : 0),
    model.bellows.length > 0 ? 3.4 : 0,
    model.registers.some((r) => r.hand === 'R') ? 4.6 : 0,
  );
  const below = Math.max(3, (18 - bottom.L) / 2 + 1, model.registers.some((r) => r.hand === 'L') ? 4.6 : 0);
  const gap = Math.max(4, f + m + u + 1.2);
  const dynamics = Math.min(Math.max(f + 2, gap / 2 + 0.6), gap - u - 0.4);
  return Object.freeze({ above, gap, below, dynamics });
}

/** The strip's vertical room for a model, computed once per model object. */
export function staffExtents(model: EngravingModel): StaffExtents {
  let e = extentsCache.get(model);
  if (!e) {
    e = computeExtents(model);
    extentsCache.set(model, e);
  }
  return e;
}

const totalSpaces = (e: StaffExtents): number => e.above + 8 + e.gap + e.below;

export function staffSpace(height: number, model: EngravingModel): number {
  return Math.min(height / totalSpaces(staffExtents(model)), maxStaffSpace);
}

export function headerWidth(model: EngravingModel, a: number): number {
  let m = 0;
  for (const k of model.keys) if (Number.isFinite(k.fifths)) m = Math.max(m, Math.abs(k.fifths));
  return 3.4 * a + m * 1.05 * a + 2.6 * a;
}

// ------------------------------------------------------- key and time changes

const changeCache = new WeakMap<EngravingModel, (KeyTimeChange | null | undefined)[]>();

function computeChange(model: EngravingModel, i: number): KeyTimeChange | null {
  const bar = model.bars[i];
  const prev = model.bars[i - 1];
  const from = keyAt(model, prev.tick);
  const to = keyAt(model, bar.tick);
  const time = bar.num !== prev.num || bar.den !== prev.den;
  const kept = Math.sign(from) === Math.sign(to) ? Math.min(Math.abs(from), Math.abs(to)) : 0;
  const naturals = from === to ? 0 : Math.abs(from) - kept;
  const signs = from === to ? 0 : naturals + Math.abs(to);
  if (signs === 0 && !time) return null;
  const width = 1.05 * signs + (time ? 2 : 0) + 1;
  return Object.freeze({ from, to, kept, naturals, signs, time, width });
}

/** The key or time change drawn at bar i's bar line (i ≥ 1), or none. */
export function keyTimeChangeAt(model: EngravingModel, i: number): KeyTimeChange | undefined {
  if (!Number.isInteger(i) || i < 1 || i >= model.bars.length) return undefined;
  let list = changeCache.get(model);
  if (!list) {
    list = new Array(model.bars.length);
    changeCache.set(model, list);
  }
  let c = list[i];
  if (c === undefined) {
    c = computeChange(model, i);
    list[i] = c;
  }
  return c ?? undefined;
}

// ------------------------------------------------------------- signatures

function signSteps(fifths: number): readonly number[] {
  return fifths > 0 ? sharpSteps : flatSteps;
}

function signGlyph(fifths: number): string {
  return fifths > 0 ? MusicGlyphs.sharp : MusicGlyphs.flat;
}

function drawKeySignature(f: StaffFrame, fifths: number, x0: number): void {
  const n = Math.min(7, Math.abs(fifths));
  const steps = signSteps(fifths);
  const glyph = signGlyph(fifths);
  for (let i = 0; i < n; i++) {
    const x = x0 + i * 1.05 * f.a;
    f.ctx.fillText(glyph, x, yOf(f, 'R', steps[i]));
    f.ctx.fillText(glyph, x, yOf(f, 'L', steps[i] - 14));
  }
}

function drawTimeSignature(f: StaffFrame, bar: Bar, x: number): void {
  const num = timeDigit(bar.num);
  const den = timeDigit(bar.den);
  for (const hand of ['R', 'L'] as const) {
    f.ctx.fillText(num, x, yOf(f, hand, middleLineStep[hand] + 2));
    f.ctx.fillText(den, x, yOf(f, hand, middleLineStep[hand] - 2));
  }
}

function drawChange(f: StaffFrame, c: KeyTimeChange, bar: Bar, x0: number): void {
  const { ctx, a } = f;
  let x = x0;
  const old = signSteps(c.from);
  const natural = accidentalGlyphs[0].glyph;
  for (let i = c.kept; i < c.kept + c.naturals && i < 7; i++) {
    ctx.fillText(natural, x, yOf(f, 'R', old[i]));
    ctx.fillText(natural, x, yOf(f, 'L', old[i] - 14));
    x += 1.05 * a;
  }
  if (c.signs > 0) {
    const steps = signSteps(c.to);
    const glyph = signGlyph(c.to);
    for (let i = 0; i < Math.min(7, Math.abs(c.to)); i++) {
      ctx.fillText(glyph, x, yOf(f, 'R', steps[i]));
      ctx.fillText(glyph, x, yOf(f, 'L', steps[i] - 14));
      x += 1.05 * a;
    }
  }
  if (c.time) drawTimeSignature(f, bar, x + 0.2 * a);
}

// ------------------------------------------------------------------ frame

/** Index of the bar shown in the header: the first whose end is after t, else the first. */
export function currentBarIndex(model: EngravingModel, t: number): number {
  const i = lowerBound(model.bars, t, (b) => b.end);
  // lowerBound finds end ≥ t; the bar must end strictly after t.
  let j = i;
  while (j < model.bars.length && !(model.bars[j].end > t)) j++;
  return j < model.bars.length ? j : 0;
}

/** The longest key or time change a bar line can carry, in spaces. */
const widestChange = 1.05 * 14 + 3;

export interface StaffGeometry extends StaffPlacement {
  /** Width of the header before the music area. */
  C: number;
  /** x of the playhead. */
  playhead: number;
}

/** The frame's geometry, or none when the strip is too small to draw. */
export function staffGeometry(model: EngravingModel, seconds: number, rect: Rect): StaffGeometry | undefined {
  const g = {} as StaffGeometry;
  return fillStaffGeometry(g, model, seconds, rect) ? g : undefined;
}

/** staffGeometry into the caller's object; false (the object untouched) when the strip is too small. */
function fillStaffGeometry(g: StaffGeometry, model: EngravingModel, seconds: number, rect: Rect): boolean {
  const { x, y, w, h } = rect;
  if (!(w >= 120)) return false;
  const e = staffExtents(model);
  const a = staffSpace(h, model);
  if (!(a >= 3)) return false;
  const yTop = y + (h - a * totalSpaces(e)) / 2 + a * e.above;
  const yR = yTop + 4 * a;
  const yL = yTop + a * (8 + e.gap);
  let t = model.tempo.secondsToTick(seconds);
  if (!Number.isFinite(t)) t = 0;
  const C = headerWidth(model, a);
  const xL = x + C;
  const xR = x + w;
  const Q = (spacesPerQuarter * a) / model.ppq;
  const S = Math.max(0, t * Q - (playheadShare * (xR - xL) - leadIn * a));
  const origin = xL + leadIn * a - S;
  const leftTick = (xL - origin) / Q;
  const rightTick = (xR - origin) / Q;
  g.a = a;
  g.yTop = yTop;
  g.yR = yR;
  g.yL = yL;
  g.xL = xL;
  g.xR = xR;
  g.C = C;
  g.origin = origin;
  g.Q = Q;
  g.t = t;
  g.leftTick = leftTick;
  g.rightTick = rightTick;
  g.playhead = origin + Math.max(0, t) * Q;
  return true;
}

function drawLines(ctx: CanvasRenderingContext2D, g: StaffGeometry, x0: number, x1: number): void {
  const lw = Math.max(1, 0.11 * g.a);
  for (let staff = 0; staff < 2; staff++) {
    const yb = staff === 0 ? g.yR : g.yL;
    for (let i = 0; i < 5; i++) ctx.fillRect(x0, yb - i * g.a - lw / 2, x1 - x0, lw);
  }
}

// Fonts for the last staff space, and bar numbers: the same strings frame after frame.
let fontsFor = NaN;
let musicFontNow = '';
let numberFontNow = '';
const barNumbers: string[] = [];

function fontsAt(a: number): void {
  if (a === fontsFor) return;
  fontsFor = a;
  musicFontNow = musicFont(a);
  numberFontNow = `${Math.max(9, 0.95 * a)}px ${sansFamily}`;
}

function barNumber(n: number): string {
  while (barNumbers.length <= n) barNumbers.push(String(barNumbers.length));
  return barNumbers[n];
}

function drawBarLines(f: StaffFrame, g: StaffGeometry, ready: boolean): void {
  const { ctx, model, a } = f;
  const bars = model.bars;
  // Bars left of the music area never show; start at the first one at or after the left tick.
  let i = Math.max(1, lowerBound(bars, g.leftTick, (b) => b.tick));
  fontsAt(a);
  const textFont = numberFontNow;
  for (; i < bars.length; i++) {
    const bar = bars[i];
    const xt = g.origin + bar.tick * g.Q;
    if (xt - a * (2.1 + widestChange) > g.xR) break;
    const c = keyTimeChangeAt(model, i);
    const width = c ? c.width : 0;
    const xb = xt - a * (2.1 + width);
    if (xb < g.xL - a * (1 + width) || xb > g.xR) continue;
    if (c && ready) {
      ctx.font = f.font;
      ctx.fillStyle = StaffPalette.ink;
      drawChange(f, c, bar, xb + 0.45 * a);
    }
    ctx.fillStyle = StaffPalette.lines;
    ctx.fillRect(xb - 0.09 * a, g.yTop, 0.18 * a, g.yL - g.yTop);
    ctx.font = textFont;
    ctx.fillText(barNumber(i + 1), xb + 0.4 * a, g.yTop - 0.6 * a);
  }
}

function drawHeader(f: StaffFrame, g: StaffGeometry, rect: Rect, ready: boolean): void {
  const { ctx, model, a } = f;
  const x = rect.x;
  ctx.fillStyle = StaffPalette.header;
  ctx.fillRect(x, rect.y, g.C, rect.h);
  ctx.fillStyle = StaffPalette.lines;
  drawLines(ctx, g, x + 0.4 * a, g.xL);
  ctx.fillRect(x + 0.4 * a, g.yTop, Math.max(1, 0.18 * a), g.yL - g.yTop);
  if (!ready || model.bars.length === 0) return;
  ctx.font = f.font;
  ctx.fillStyle = StaffPalette.ink;
  ctx.fillText(MusicGlyphs.gClef, x + 0.9 * a, yOf(f, 'R', 32));
  ctx.fillText(MusicGlyphs.fClef, x + 0.9 * a, yOf(f, 'L', 24));
  const bar = model.bars[currentBarIndex(model, g.t)];
  const fifths = keyAt(model, bar.tick);
  drawKeySignature(f, fifths, x + 3.6 * a);
  drawTimeSignature(f, bar, x + 3.6 * a + Math.min(7, Math.abs(fifths)) * 1.05 * a + 0.2 * a);
}

function clipToStrip(ctx: CanvasRenderingContext2D, rect: Rect): void {
  ctx.save();
  ctx.beginPath();
  ctx.rect(rect.x, rect.y, rect.w, rect.h);
  ctx.clip();
}

function paintGround(ctx: CanvasRenderingContext2D, g: StaffGeometry, rect: Rect): void {
  ctx.fillStyle = StaffPalette.area;
  ctx.fillRect(rect.x, rect.y, rect.w, rect.h);
  ctx.fillStyle = StaffPalette.lines;
  drawLines(ctx, g, rect.x + 0.4 * g.a, g.xR);
}

/**
 * The part of the strip that is the same at every position: its shade and the staff
 * lines, under the same clip as drawStaff, so that drawStaff with `ground: false` over
 * it gives the same pixels as drawStaff alone.
 */
export function drawStaffGround(ctx: CanvasRenderingContext2D, model: EngravingModel | null | undefined, rect: Rect): void {
  if (!model) return;
  const g = {} as StaffGeometry;
  if (!fillStaffGeometry(g, model, 0, rect)) return;
  clipToStrip(ctx, rect);
  paintGround(ctx, g, rect);
  ctx.restore();
}

const noneHidden: Readonly<Partial<Record<Hand, boolean>>> = Object.freeze({});
// One strip is drawn at a time; the painters read the frame and do not keep it.
const frame = {} as StaffFrame & StaffGeometry;

/** Draws the model at a position (seconds, the piece's own time line) into the strip. */
export function drawStaff(
  ctx: CanvasRenderingContext2D,
  model: EngravingModel | null | undefined,
  seconds: number,
  rect: Rect,
  options: StaffOptions = {},
): void {
  if (!model) return;
  if (!fillStaffGeometry(frame, model, seconds, rect)) return;
  const g = frame;
  const ready = musicFontReady();
  fontsAt(g.a);
  const f: StaffFrame = frame;
  f.ctx = ctx;
  f.model = model;
  f.hidden = options.hidden ?? noneHidden;
  f.font = musicFontNow;

  clipToStrip(ctx, rect);
  ctx.globalAlpha = 1;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';

  if (options.ground !== false) paintGround(ctx, g, rect);
  drawBarLines(f, g, ready);

  if (ready) {
    ctx.font = f.font;
    if (!f.hidden.R) drawHandNotes(f, 'R');
    if (!f.hidden.L) drawHandNotes(f, 'L');
    drawStaffMarks(f, staffExtents(model).dynamics);
    ctx.globalAlpha = 1;
    ctx.textAlign = 'left';
  }

  drawHeader(f, g, rect, ready);

  if (g.playhead >= g.xL && g.playhead <= g.xR) {
    ctx.fillStyle = playheadColour;
    ctx.fillRect(g.playhead - Math.max(0.75, 0.08 * g.a), g.yTop - 2 * g.a, Math.max(1.5, 0.16 * g.a), g.yL - g.yTop + 4 * g.a);
  }
  ctx.restore();
}

/** The staff strip's drawing and sizing, as the stage uses them. */
export const StaffRenderer = Object.freeze({ drawStaff, drawStaffGround, staffExtents, staffSpace, headerWidth, keyTimeChangeAt });

export { bottomLineStep, topLineStep, middleLineStep };
