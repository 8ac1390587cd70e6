// The marks drawn after the notes: slurs, hint notes, bellows signs, register
// symbols, text labels and dynamics.
import { isHairpin, type BellowsMark, type DynamicMark, type Hand, type TextLabel } from '../format';
import type { EngravedHint, EngravedSlur, EngravingModel, NoteSegment, RegisterMark } from '../notation';
import { MusicGlyphs, dynamicText, headWidth, hintScale, musicFont } from './glyphs';
import { chordLeftExtent, drawLedgers } from './staff-notes';
import { StaffPalette, lowerBound, pastAlpha, topLineStep, xOf, yOf, type StaffFrame } from './staff-frame';

/** The face of the text labels written on the staff. */
export const staffTextFamily = 'Georgia, "Times New Roman", serif';

interface Spanned<T> {
  list: readonly T[];
  /** Longest span in ticks, so a search from the window's start minus it finds every mark that reaches in. */
  span: number;
}

interface SortedMarks {
  slurs: Spanned<EngravedSlur>;
  dynamics: Spanned<DynamicMark>;
  hints: readonly EngravedHint[];
  bellows: readonly BellowsMark[];
  registers: readonly RegisterMark[];
  labels: readonly TextLabel[];
  /** Ticks that carry a bellows sign. */
  bellowsTicks: ReadonlySet<number>;
}

const dynamicEnd = (d: DynamicMark): number => (isHairpin(d) && Number.isFinite(d.end) ? d.end : d.tick);

const byTick = <T extends { tick: number }>(list: readonly T[]): T[] =>
  list.filter((m) => m != null && Number.isFinite(m.tick)).sort((p, q) => p.tick - q.tick);

const sortedCache = new WeakMap<EngravingModel, SortedMarks>();

// Marks come from the score in any order; sort them once per model.
function sortedMarks(model: EngravingModel): SortedMarks {
  let s = sortedCache.get(model);
  if (s) return s;
  const slurs = model.slurs.filter((m) => Number.isFinite(m.from) && Number.isFinite(m.to)).sort((p, q) => p.from - q.from);
  const dynamics = byTick(model.dynamics);
  const bellows = byTick(model.bellows);
  s = {
    slurs: { list: slurs, span: slurs.reduce((m, x) => Math.max(m, x.to - x.from), 0) },
    dynamics: { list: dynamics, span: dynamics.reduce((m, x) => Math.max(m, dynamicEnd(x) - x.tick), 0) },
    hints: byTick(model.hints),
    bellows,
    registers: byTick(model.registers),
    labels: byTick(model.labels),
    bellowsTicks: new Set(bellows.map((b) => b.tick)),
  };
  sortedCache.set(model, s);
  return s;
}

const handShown = (f: StaffFrame, hand: Hand | string): hand is Hand => (hand === 'R' || hand === 'L') && !f.hidden[hand];

/** The first non-rest segment of a hand that starts exactly at a tick. */
function segmentAt(segs: readonly NoteSegment[], tick: number): NoteSegment | undefined {
  for (let i = lowerBound(segs, tick, (s) => s.tick); i < segs.length && segs[i].tick === tick; i++) {
    if (!segs[i].rest && segs[i].heads.length > 0) return segs[i];
  }
  return undefined;
}

/** The non-rest segment of a hand that sounds at a tick. */
function segmentCovering(segs: readonly NoteSegment[], tick: number): NoteSegment | undefined {
  for (let i = lowerBound(segs, tick + 1e-9, (s) => s.tick) - 1; i >= 0; i--) {
    const s = segs[i];
    if (s.tick + s.len <= tick) {
      // Voices do not overlap; the nearest earlier segment decides.
      return undefined;
    }
    if (!s.rest && s.heads.length > 0) return s;
  }
  return undefined;
}

export function slurDepth(x1: number, x2: number, a: number): number {
  return Math.min(3 * a, 1.2 * a + 0.04 * (x2 - x1));
}

function drawSlurs(f: StaffFrame, marks: Spanned<EngravedSlur>, start: number): void {
  const { ctx, a } = f;
  ctx.fillStyle = StaffPalette.ink;
  const list = marks.list;
  for (let i = lowerBound(list, start - marks.span, (m) => m.from); i < list.length && list[i].from <= f.rightTick; i++) {
    const m = list[i];
    if (m.to < start || !handShown(f, m.hand)) continue;
    const s = m.above ? -1 : 1;
    const x1 = xOf(f, m.from) + 0.2 * a;
    const y1 = yOf(f, m.hand, m.fromStep) + 1.1 * a * s;
    const x2 = xOf(f, m.to) - 0.2 * a;
    const y2 = yOf(f, m.hand, m.toStep) + 1.1 * a * s;
    const h = s * slurDepth(x1, x2, a);
    const cy = (s === 1 ? Math.max(y1, y2) : Math.min(y1, y2)) + h;
    const mx = (x1 + x2) / 2;
    ctx.globalAlpha = m.to <= f.t ? pastAlpha : 1;
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.quadraticCurveTo(mx, cy, x2, y2);
    ctx.quadraticCurveTo(mx, cy - s * 0.24 * a, x1, y1);
    ctx.fill();
  }
  ctx.globalAlpha = 1;
}

/** x of a hint: left of the chord at its tick, or of where a note would stand. */
export function hintX(xTick: number, seg: NoteSegment | undefined, a: number): number {
  return xTick + (seg ? chordLeftExtent(seg, a) : -0.65 * a) - 0.3 * a - 2.15 * a * hintScale;
}

function drawHints(f: StaffFrame, hints: readonly EngravedHint[], start: number): void {
  const { ctx, a, model } = f;
  let i = lowerBound(hints, start, (h) => h.tick);
  if (i >= hints.length || hints[i].tick > f.rightTick) return;
  ctx.globalAlpha = 1;
  ctx.font = musicFont(a, hintScale);
  const lw = Math.max(1, 0.12 * a);
  for (; i < hints.length && hints[i].tick <= f.rightTick; i++) {
    const h = hints[i];
    if (!handShown(f, h.hand)) continue;
    const hx = hintX(xOf(f, h.tick), segmentAt(model.segments[h.hand] ?? [], h.tick), a);
    ctx.globalAlpha = h.tick < f.t - model.ppq ? pastAlpha : 1;
    ctx.fillStyle = StaffPalette.lines;
    drawLedgers(f, h.hand, h.step, h.step, hx + 0.35 * a * hintScale - 0.2 * a, headWidth * a * hintScale + 0.4 * a, lw, 0.06 * a);
    const y = yOf(f, h.hand, h.step);
    ctx.fillStyle = StaffPalette.ink;
    ctx.fillText(MusicGlyphs.parenLeft, hx, y);
    ctx.fillText(MusicGlyphs.black, hx + 0.4 * a * hintScale, y);
    ctx.fillText(MusicGlyphs.parenRight, hx + 1.75 * a * hintScale, y);
  }
  ctx.font = f.font;
  ctx.globalAlpha = 1;
}

function drawBellowsMarks(f: StaffFrame, list: readonly BellowsMark[], start: number): void {
  const { ctx, a } = f;
  let i = lowerBound(list, start, (m) => m.tick);
  if (i >= list.length || list[i].tick > f.rightTick) return;
  ctx.globalAlpha = 1;
  ctx.strokeStyle = StaffPalette.ink;
  ctx.lineWidth = Math.max(1.2, 0.16 * a);
  for (; i < list.length && list[i].tick <= f.rightTick; i++) {
    const bx = xOf(f, list[i].tick);
    const by = f.yR - 5.8 * a;
    ctx.beginPath();
    if (list[i].dir === 'push') {
      ctx.moveTo(bx - 0.35 * a, by - 0.65 * a);
      ctx.lineTo(bx + 0.35 * a, by);
      ctx.lineTo(bx - 0.35 * a, by + 0.65 * a);
    } else {
      ctx.moveTo(bx - 0.55 * a, by - 0.6 * a);
      ctx.lineTo(bx + 0.35 * a, by - 0.6 * a);
      ctx.lineTo(bx + 0.35 * a, by + 0.7 * a);
    }
    ctx.stroke();
  }
}

/** Dot centres of a register symbol centred at (x, y), as [x, y] pairs. */
export function registerDots(m: RegisterMark, x: number, y: number, a: number): [number, number][] {
  const r = 1.15 * a;
  const out: [number, number][] = [];
  const row = (n: number, yy: number): void => {
    for (let i = 0; i < n; i++) out.push([x + (i - (n - 1) / 2) * 0.5 * r, yy]);
  };
  if (m.high) row(1, y - 0.55 * r);
  row(Math.max(0, Math.min(3, Math.floor(m.middle) || 0)), y);
  if (m.low) row(1, y + 0.55 * r);
  return out;
}

function drawRegisters(f: StaffFrame, list: readonly RegisterMark[], start: number): void {
  const { ctx, a } = f;
  let i = lowerBound(list, start, (m) => m.tick);
  if (i >= list.length || list[i].tick > f.rightTick) return;
  ctx.globalAlpha = 1;
  ctx.strokeStyle = StaffPalette.ink;
  ctx.fillStyle = StaffPalette.ink;
  ctx.lineWidth = Math.max(1, 0.12 * a);
  const r = 1.15 * a;
  const w = Math.sqrt(r * r - (0.29 * r) ** 2);
  for (; i < list.length && list[i].tick <= f.rightTick; i++) {
    const m = list[i];
    if (!handShown(f, m.hand)) continue;
    const x = xOf(f, m.tick) + 2.2 * a;
    const y = m.hand === 'R' ? f.yR - 6.4 * a : f.yL + 3.2 * a;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, 2 * Math.PI);
    if (m.hand === 'R') {
      ctx.moveTo(x - w, y - 0.29 * r);
      ctx.lineTo(x + w, y - 0.29 * r);
      ctx.moveTo(x - w, y + 0.29 * r);
      ctx.lineTo(x + w, y + 0.29 * r);
    }
    ctx.stroke();
    drawRegisterDots(ctx, m, x, y, a);
  }
}

/** The dots registerDots gives, in its order, drawn without making the list. */
function drawRegisterDots(ctx: CanvasRenderingContext2D, m: RegisterMark, x: number, y: number, a: number): void {
  const r = 1.15 * a;
  if (m.high) drawDotRow(ctx, 1, x, y - 0.55 * r, r, a);
  drawDotRow(ctx, Math.max(0, Math.min(3, Math.floor(m.middle) || 0)), x, y, r, a);
  if (m.low) drawDotRow(ctx, 1, x, y + 0.55 * r, r, a);
}

function drawDotRow(ctx: CanvasRenderingContext2D, n: number, x: number, yy: number, r: number, a: number): void {
  for (let i = 0; i < n; i++) {
    ctx.beginPath();
    ctx.arc(x + (i - (n - 1) / 2) * 0.5 * r, yy, 0.17 * a, 0, 2 * Math.PI);
    ctx.fill();
  }
}

/** Baseline of a label: above the staff, the notes it stands over and, for the right hand, a bellows sign. */
export function labelBaseline(f: StaffFrame, label: TextLabel & { hand: Hand }, bellowsAtTick: boolean): number {
  const { a } = f;
  const hand = label.hand;
  const seg = segmentCovering(f.model.segments[hand] ?? [], label.tick);
  let base = yOf(f, hand, topLineStep[hand]) - a;
  if (seg) {
    const yHigh = yOf(f, hand, seg.heads[seg.heads.length - 1].step);
    const top = yHigh - (seg.stemUp && seg.value < 4 ? 3.5 * a : 0.6 * a);
    base = Math.min(base, top - 0.8 * a);
  }
  if (hand === 'R' && bellowsAtTick) base = Math.min(base, f.yR - 7.2 * a);
  return base;
}

function drawLabels(f: StaffFrame, marks: SortedMarks, start: number): void {
  const { ctx, a, model } = f;
  const list = marks.labels;
  let i = lowerBound(list, start, (m) => m.tick);
  if (i >= list.length || list[i].tick > f.rightTick) return;
  ctx.font = `${1.7 * a}px ${staffTextFamily}`;
  ctx.textAlign = 'center';
  ctx.fillStyle = StaffPalette.ink;
  for (; i < list.length && list[i].tick <= f.rightTick; i++) {
    const l = list[i];
    if (!handShown(f, l.hand)) continue;
    const base = labelBaseline(f, l as TextLabel & { hand: Hand }, marks.bellowsTicks.has(l.tick));
    ctx.globalAlpha = l.tick < f.t - model.ppq ? pastAlpha : 1;
    ctx.fillText(String(l.text), xOf(f, l.tick) + 0.6 * a, base);
  }
  ctx.textAlign = 'left';
  ctx.font = f.font;
  ctx.globalAlpha = 1;
}

/** The x span of a hairpin: at least one space long. */
export function hairpinSpan(x1: number, xEnd: number, a: number): [number, number] {
  return [x1, Math.max(x1 + a, xEnd - 0.8 * a)];
}

function drawDynamics(f: StaffFrame, marks: Spanned<DynamicMark>, start: number, dynamicsSpaces: number): void {
  const { ctx, a } = f;
  const list = marks.list;
  let i = lowerBound(list, start - marks.span, (m) => m.tick);
  if (i >= list.length || list[i].tick > f.rightTick) return;
  const dy = f.yR + dynamicsSpaces * a;
  ctx.globalAlpha = 1;
  ctx.textAlign = 'left';
  ctx.font = f.font;
  ctx.fillStyle = StaffPalette.ink;
  ctx.strokeStyle = StaffPalette.ink;
  ctx.lineWidth = Math.max(1, 0.12 * a);
  for (; i < list.length && list[i].tick <= f.rightTick; i++) {
    const m = list[i];
    const e = dynamicEnd(m);
    if (e < start) continue;
    ctx.globalAlpha = e <= f.t ? pastAlpha : 1;
    if (isHairpin(m) && Number.isFinite(m.end)) {
      const [x1, x2] = hairpinSpan(xOf(f, m.tick), xOf(f, m.end), a);
      const [point, opening] = m.mark === 'cresc' ? [x1, x2] : [x2, x1];
      const ym = dy - 0.3 * a;
      ctx.beginPath();
      ctx.moveTo(opening, ym - 0.65 * a);
      ctx.lineTo(point, ym);
      ctx.lineTo(opening, ym + 0.65 * a);
      ctx.stroke();
    } else {
      const text = dynamicText(String(m.mark ?? ''));
      if (text) ctx.fillText(text, xOf(f, m.tick) - 0.8 * a, dy);
    }
  }
  ctx.globalAlpha = 1;
}

/** Slurs, hints, bellows signs, register symbols, labels and dynamics, in that order. */
export function drawStaffMarks(f: StaffFrame, dynamicsSpaces: number): void {
  const marks = sortedMarks(f.model);
  const start = f.leftTick - f.model.ppq;
  drawSlurs(f, marks.slurs, start);
  drawHints(f, marks.hints, start);
  drawBellowsMarks(f, marks.bellows, start);
  drawRegisters(f, marks.registers, start);
  drawLabels(f, marks, start);
  drawDynamics(f, marks.dynamics, start, dynamicsSpaces);
}
