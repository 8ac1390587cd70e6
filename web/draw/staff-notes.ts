// The voice of one hand: rests, noteheads with seconds beside the stem, ledger
// lines, accidental columns, dots, ties, articulations, stems, flags, beams
// and slashed grace notes.
import type { Hand } from '../format';
import type { GraceGroup, NoteHead, NoteSegment } from '../notation';
import {
  MusicGlyphs,
  accidentalGlyph,
  articulationGlyphs,
  flagGlyph,
  graceScale,
  headWidth,
  musicFont,
  restGlyph,
  wholeHeadWidth,
} from './glyphs';
import {
  StaffPalette,
  bottomLineStep,
  headColour,
  lowerBound,
  middleLineStep,
  pastAlpha,
  topLineStep,
  xOf,
  yOf,
  type StaffFrame,
} from './staff-frame';

/** Beams (and flags) of a value: eighths 1, sixteenths 2, thirty-seconds 3. */
export function beamCount(value: number): number {
  if (value === 0.5) return 1;
  if (value === 0.25) return 2;
  if (value === 0.125) return 3;
  return 0;
}

export const noteheadWidth = (value: number, a: number): number => (value === 4 ? wholeHeadWidth : headWidth) * a;

/**
 * Sideways shift of each head (same order as heads): a second is moved to the
 * other side of the stem, walking up from the stem's base.
 */
export function headDisplacements(heads: readonly NoteHead[], stemUp: boolean, nw: number, a: number): number[] {
  const out = new Array<number>(heads.length).fill(0);
  const shift = stemUp ? nw - 0.1 * a : -(nw - 0.1 * a);
  let prevStep = NaN;
  let prevMoved = false;
  for (let n = 0; n < heads.length; n++) {
    const i = stemUp ? n : heads.length - 1 - n;
    const step = heads[i].step;
    const moved: boolean = Math.abs(step - prevStep) === 1 && !prevMoved;
    if (moved) out[i] = shift;
    prevStep = step;
    prevMoved = moved;
  }
  return out;
}

/**
 * Accidental columns, from the highest head down: column 0 for the highest,
 * the next one further left while accidentals are less than 6 steps apart.
 * Returns per head index the column, or -1 without an accidental.
 */
export function accidentalColumns(heads: readonly NoteHead[]): number[] {
  const out = new Array<number>(heads.length).fill(-1);
  let prevStep = NaN;
  let prevCol = -1;
  for (let i = heads.length - 1; i >= 0; i--) {
    if (!accidentalGlyph(heads[i].accidental)) continue;
    const col = prevCol >= 0 && prevStep - heads[i].step < 6 ? prevCol + 1 : 0;
    out[i] = col;
    prevStep = heads[i].step;
    prevCol = col;
  }
  return out;
}

/** Offset (negative) from the x of a segment's tick to the left edge of its leftmost head or accidental. */
export function chordLeftExtent(seg: NoteSegment, a: number): number {
  const nw = noteheadWidth(seg.value, a);
  let ext = -nw / 2;
  if (!seg.stemUp) {
    for (let i = 1; i < seg.heads.length; i++) {
      if (seg.heads[i].step - seg.heads[i - 1].step === 1) {
        ext -= nw - 0.1 * a;
        break;
      }
    }
  }
  const cols = accidentalColumns(seg.heads);
  let widest = 0;
  for (let i = 0; i < seg.heads.length; i++) {
    if (cols[i] < 0) continue;
    const acc = accidentalGlyph(seg.heads[i].accidental)!;
    widest = Math.max(widest, a * (0.25 + acc.width) + cols[i] * 1.1 * a);
  }
  return ext - widest;
}

/**
 * Ledger lines for heads at x from step lo to step hi on a hand's staff:
 * below the staff down to lo, above it up to hi.
 */
export function drawLedgers(
  f: StaffFrame,
  hand: Hand,
  lo: number,
  hi: number,
  x: number,
  len: number,
  lw: number,
  topOffset: number,
): void {
  const { ctx } = f;
  for (let s = bottomLineStep[hand] - 2; s >= lo; s -= 2) ctx.fillRect(x, yOf(f, hand, s) - topOffset, len, lw);
  for (let s = topLineStep[hand] + 2; s <= hi; s += 2) ctx.fillRect(x, yOf(f, hand, s) - topOffset, len, lw);
}

function noteGlyph(value: number): string {
  return value === 4 ? MusicGlyphs.whole : value === 2 ? MusicGlyphs.half : MusicGlyphs.black;
}

interface StemInfo {
  x: number;
  from: number;
  to: number;
  alpha: number;
  beams: number;
  value: number;
}

function drawTie(f: StaffFrame, x1: number, x2: number, y: number, below: boolean, colour: string): void {
  const { ctx, a } = f;
  const len = x2 - x1;
  if (len < 0.5 * a) return;
  const g = below ? 1 : -1;
  const ye = y + g * 0.55 * a;
  const depth = g * Math.min(1.2 * a, 0.18 * len + 0.3 * a);
  const mx = (x1 + x2) / 2;
  ctx.fillStyle = colour;
  ctx.beginPath();
  ctx.moveTo(x1, ye);
  ctx.quadraticCurveTo(mx, ye + depth, x2, ye);
  ctx.quadraticCurveTo(mx, ye + depth - g * 0.21 * a, x1, ye);
  ctx.fill();
}

function drawRest(f: StaffFrame, hand: Hand, seg: NoteSegment, x: number): void {
  const { ctx, a } = f;
  ctx.fillStyle = StaffPalette.ink;
  const rx = seg.wholeBar ? (x + xOf(f, seg.tick + seg.len)) / 2 - 0.65 * a : x - 0.5 * a;
  const step = seg.value === 4 ? middleLineStep[hand] + 2 : middleLineStep[hand];
  ctx.fillText(restGlyph(seg.value), rx, yOf(f, hand, step));
}

/** Where the heads of one chord sit: the left edge of the stem column, the head width and each head's shift. */
interface ChordPlace {
  x0: number;
  nw: number;
  /** Per head: moved to the other side of the stem by `shift`. */
  moved: Uint8Array;
  shift: number;
  minDisp: number;
  maxDisp: number;
}

const dispOf = (p: ChordPlace, i: number): number => (p.moved[i] ? p.shift : 0);

// Which heads a chord moves depends on its heads alone; they do not change
// once engraved, and the same chords are drawn frame after frame.
const movedUp = new WeakMap<readonly NoteHead[], Uint8Array>();
const movedDown = new WeakMap<readonly NoteHead[], Uint8Array>();

function movedHeads(heads: readonly NoteHead[], stemUp: boolean): Uint8Array {
  const held = (stemUp ? movedUp : movedDown).get(heads);
  if (held) return held;
  const disp = headDisplacements(heads, stemUp, 1, 0);
  const moved = Uint8Array.from(disp, (d) => (d !== 0 ? 1 : 0));
  (stemUp ? movedUp : movedDown).set(heads, moved);
  return moved;
}

const columns = new WeakMap<readonly NoteHead[], number[]>();

function accidentalColumnsOf(heads: readonly NoteHead[]): readonly number[] {
  let held = columns.get(heads);
  if (!held) columns.set(heads, (held = accidentalColumns(heads)));
  return held;
}

// One chord is placed and drawn at a time; its place is not kept.
const chordPlace: ChordPlace = { x0: 0, nw: 0, moved: new Uint8Array(0), shift: 0, minDisp: 0, maxDisp: 0 };

function placeChord(f: StaffFrame, seg: NoteSegment, stemUp: boolean): ChordPlace {
  const nw = noteheadWidth(seg.value, f.a);
  const moved = movedHeads(seg.heads, stemUp);
  // The same shift as headDisplacements gives.
  const shift = stemUp ? nw - 0.1 * f.a : -(nw - 0.1 * f.a);
  let any = false;
  for (let i = 0; i < moved.length; i++) if (moved[i]) any = true;
  chordPlace.x0 = xOf(f, seg.tick) - nw / 2;
  chordPlace.nw = nw;
  chordPlace.moved = moved;
  chordPlace.shift = shift;
  chordPlace.minDisp = any && shift < 0 ? shift : 0;
  chordPlace.maxDisp = any && shift > 0 ? shift : 0;
  return chordPlace;
}

/** Ledger lines, once per column: as far as that column's outermost heads reach. */
function drawChordLedgers(f: StaffFrame, hand: Hand, heads: readonly NoteHead[], p: ChordPlace): void {
  const { ctx, a } = f;
  ctx.fillStyle = StaffPalette.lines;
  const lw = Math.max(1, 0.16 * a);
  const count = p.minDisp !== 0 || p.maxDisp !== 0 ? 2 : 1;
  for (let c = 0; c < count; c++) {
    const col = c === 0 ? 0 : p.minDisp + p.maxDisp;
    let lo = Infinity;
    let hi = -Infinity;
    for (let i = 0; i < heads.length; i++) {
      if (dispOf(p, i) !== col) continue;
      lo = Math.min(lo, heads[i].step);
      hi = Math.max(hi, heads[i].step);
    }
    if (lo <= hi) drawLedgers(f, hand, lo, hi, p.x0 + col - 0.33 * a, p.nw + 0.66 * a, lw, lw / 2);
  }
}

/** Heads from the highest down, each with its accidental. */
function drawHeads(f: StaffFrame, hand: Hand, seg: NoteSegment, p: ChordPlace): void {
  const { ctx, a } = f;
  const heads = seg.heads;
  const glyph = noteGlyph(seg.value);
  const cols = accidentalColumnsOf(heads);
  const minX = p.x0 + p.minDisp;
  for (let i = heads.length - 1; i >= 0; i--) {
    const head = heads[i];
    const hy = yOf(f, hand, head.step);
    ctx.fillStyle = headColour(f, head);
    ctx.fillText(glyph, p.x0 + dispOf(p, i), hy);
    if (cols[i] >= 0) {
      const acc = accidentalGlyph(head.accidental)!;
      ctx.fillText(acc.glyph, minX - a * (0.25 + acc.width) - cols[i] * 1.1 * a, hy);
    }
  }
}

/** Dots in the space of the head, or the space above a head on a line. */
function drawDots(f: StaffFrame, hand: Hand, seg: NoteSegment, p: ChordPlace): void {
  const { ctx, a } = f;
  ctx.fillStyle = StaffPalette.ink;
  let lastStep = NaN;
  for (const head of seg.heads) {
    const s = head.step;
    const step = ((s % 2) + 2) % 2 === 1 ? s : s + 1;
    if (step === lastStep) continue;
    lastStep = step;
    for (let j = 0; j < seg.dots; j++) {
      ctx.fillText(MusicGlyphs.dot, p.x0 + p.nw + a * (0.3 + 0.5 * j) + p.maxDisp, yOf(f, hand, step));
    }
  }
}

/** Ties to the next piece, away from the stem. */
function drawTies(f: StaffFrame, hand: Hand, seg: NoteSegment, p: ChordPlace, stemUp: boolean): void {
  const tieEnd = xOf(f, seg.tick + seg.len) - 0.65 * f.a;
  for (let i = 0; i < seg.heads.length; i++) {
    const head = seg.heads[i];
    if (head.tieToNext) drawTie(f, p.x0 + p.nw + dispOf(p, i), tieEnd, yOf(f, hand, head.step), stemUp, headColour(f, head));
  }
}

const articulationOrder: readonly string[] = ['staccato', 'accent'];

/** Staccato and accent on the side of the heads away from the stem, staccato nearest. */
function drawArticulations(f: StaffFrame, articulations: readonly string[], cx: number, yLow: number, yHigh: number, stemUp: boolean): void {
  const { ctx, a } = f;
  ctx.fillStyle = StaffPalette.ink;
  ctx.textAlign = 'center';
  let y0 = stemUp ? yLow + 1.3 * a : yHigh - 1.3 * a;
  for (const name of articulationOrder) {
    if (!articulations.includes(name)) continue;
    const [above, below] = articulationGlyphs.get(name)!;
    if (stemUp) ctx.fillText(below, cx, y0 + 0.25 * a);
    else ctx.fillText(above, cx, y0 + 0.15 * a);
    y0 += stemUp ? 1.1 * a : -1.1 * a;
  }
  ctx.textAlign = 'left';
}

/** Draws one member and adds its stem, if it has one (not rests, whole notes), to the group's. */
function drawMember(f: StaffFrame, hand: Hand, seg: NoteSegment, stemUp: boolean): void {
  const { ctx, a } = f;
  const alpha = seg.tick + seg.len <= f.t ? pastAlpha : 1;
  ctx.globalAlpha = alpha;
  if (seg.rest || seg.heads.length === 0) {
    drawRest(f, hand, seg, xOf(f, seg.tick));
    return;
  }

  const place = placeChord(f, seg, stemUp);
  drawChordLedgers(f, hand, seg.heads, place);
  drawHeads(f, hand, seg, place);
  if (seg.dots > 0) drawDots(f, hand, seg, place);
  drawTies(f, hand, seg, place, stemUp);

  const { x0, nw } = place;
  const yLow = yOf(f, hand, seg.heads[0].step);
  const yHigh = yOf(f, hand, seg.heads[seg.heads.length - 1].step);
  if (seg.articulations && seg.articulations.length > 0) drawArticulations(f, seg.articulations, x0 + nw / 2, yLow, yHigh, stemUp);

  if (seg.value >= 4) return;
  const yMid = yOf(f, hand, middleLineStep[hand]);
  const stem = nextStem();
  stem.x = stemUp ? x0 + nw - 0.05 * a : x0 + 0.05 * a;
  stem.from = stemUp ? yLow - 0.16 * a : yHigh + 0.17 * a;
  stem.to = stemUp ? Math.min(yHigh - 3.5 * a, yMid) : Math.max(yLow + 3.5 * a, yMid);
  stem.alpha = alpha;
  stem.beams = beamCount(seg.value);
  stem.value = seg.value;
}

// One group is drawn at a time: its stems are taken from these, used again by the next group.
// (Emptying an array by its length would give its storage up each time.)
const stems: StemInfo[] = [];
let stemCount = 0;

function nextStem(): StemInfo {
  if (stemCount === stems.length) stems.push({ x: 0, from: 0, to: 0, alpha: 1, beams: 0, value: 0 });
  return stems[stemCount++];
}

function drawGroup(f: StaffFrame, hand: Hand, segs: readonly NoteSegment[], start: number, end: number): void {
  const { ctx, a } = f;
  const stemUp = segs[start].stemUp;
  stemCount = 0;
  for (let i = start; i < end; i++) drawMember(f, hand, segs[i], stemUp);
  const count = stemCount;
  const beamed = end - start >= 2 && count >= 2;
  let J = 0;
  if (beamed) {
    J = stems[0].to;
    for (let i = 0; i < count; i++) J = stemUp ? Math.min(J, stems[i].to) : Math.max(J, stems[i].to);
  }
  ctx.fillStyle = StaffPalette.ink;
  const sw = Math.max(1, 0.1 * a);
  for (let i = 0; i < count; i++) {
    const s = stems[i];
    const to = beamed ? J : s.to;
    ctx.globalAlpha = s.alpha;
    ctx.fillRect(s.x - sw / 2, Math.min(s.from, to), sw, Math.abs(to - s.from));
    if (!beamed && s.value < 1) ctx.fillText(flagGlyph(s.value, stemUp), s.x - sw / 2, to);
  }
  if (!beamed) {
    ctx.globalAlpha = 1;
    return;
  }
  ctx.globalAlpha = segs[end - 1].tick + segs[end - 1].len <= f.t ? pastAlpha : 1;
  drawBeams(f, stems, count, J, stemUp);
  ctx.globalAlpha = 1;
}

const levelTop = (J: number, l: number, a: number, stemUp: boolean): number =>
  stemUp ? J + l * 0.75 * a : J - 0.5 * a - l * 0.75 * a;

/**
 * The main beam from the first stem to the last at height J, then the shorter
 * ones of sixteenths and thirty-seconds: joining neighbours that share them,
 * else a stub toward the neighbour. The group's stems are the first `count`.
 */
function drawBeams(f: StaffFrame, group: readonly StemInfo[], count: number, J: number, stemUp: boolean): void {
  const { ctx, a } = f;
  const thick = 0.5 * a;
  const first = group[0];
  const last = group[count - 1];
  ctx.fillRect(first.x - 0.05 * a, levelTop(J, 0, a, stemUp), last.x - first.x + 0.1 * a, thick);
  for (let l = 1; l <= 2; l++) {
    const y = levelTop(J, l, a, stemUp);
    for (let i = 0; i < count; i++) {
      const s = group[i];
      if (s.beams <= l) continue;
      const next = i + 1 < count ? group[i + 1] : undefined;
      const prev = i > 0 ? group[i - 1] : undefined;
      if (next && next.beams > l) {
        ctx.fillRect(s.x - 0.05 * a, y, next.x - s.x + 0.1 * a, thick);
      } else if (!prev || prev.beams <= l) {
        if (next) ctx.fillRect(s.x, y, 1.1 * a, thick);
        else ctx.fillRect(s.x - 1.1 * a, y, 1.1 * a, thick);
      }
    }
  }
}

function drawGrace(f: StaffFrame, hand: Hand, g: GraceGroup): void {
  const { ctx, a } = f;
  if (g.heads.length === 0) return;
  const gw = graceScale * headWidth * a;
  const x = xOf(f, g.tick) - 1.4 * a - gw;
  ctx.globalAlpha = g.tick < f.t - f.model.ppq ? pastAlpha : 1;
  const lw = Math.max(1, 0.12 * a);
  for (const head of g.heads) {
    ctx.fillStyle = StaffPalette.lines;
    drawLedgers(f, hand, head.step, head.step, x - 0.2 * a, gw + 0.4 * a, lw, 0.06 * a);
    const hy = yOf(f, hand, head.step);
    const colour = headColour(f, head);
    ctx.fillStyle = colour;
    ctx.fillText(MusicGlyphs.black, x, hy);
    const acc = accidentalGlyph(head.accidental);
    if (acc) ctx.fillText(acc.glyph, x - 0.9 * a, hy);
  }
  const yHigh = yOf(f, hand, g.heads[g.heads.length - 1].step);
  const yLow = yOf(f, hand, g.heads[0].step);
  const xs = x + gw - 0.05 * a;
  const le = yHigh - 2.6 * a;
  ctx.fillStyle = StaffPalette.ink;
  ctx.fillRect(xs - 0.05 * a, le, Math.max(1, 0.09 * a), yLow - 0.1 * a - le);
  ctx.fillText(flagGlyph(0.5, true), xs - 0.05 * a, le);
  ctx.strokeStyle = StaffPalette.ink;
  ctx.lineWidth = Math.max(1, 0.1 * a);
  ctx.beginPath();
  ctx.moveTo(xs - 0.55 * a, le + 1.5 * a);
  ctx.lineTo(xs + 0.75 * a, le + 0.4 * a);
  ctx.stroke();
}

/** The grace groups and segments of one hand inside the visible window. */
export function drawHandNotes(f: StaffFrame, hand: Hand): void {
  const { ctx, model } = f;
  const graces = model.graces[hand] ?? [];
  if (graces.length > 0) {
    let i = lowerBound(graces, f.leftTick - model.ppq, (g) => g.tick);
    if (i < graces.length && graces[i].tick <= f.rightTick) {
      ctx.font = musicFont(f.a, graceScale);
      for (; i < graces.length && graces[i].tick <= f.rightTick; i++) drawGrace(f, hand, graces[i]);
      ctx.font = f.font;
      ctx.globalAlpha = 1;
    }
  }

  const segs = model.segments[hand] ?? [];
  let i = lowerBound(segs, f.leftTick - model.maxLen, (s) => s.tick);
  // A beam group that starts left of the window is drawn whole, from its first member.
  while (i > 0 && i < segs.length && segs[i].beam != null && segs[i - 1].beam === segs[i].beam) i--;
  while (i < segs.length && segs[i].tick <= f.rightTick) {
    let end = i + 1;
    const beam = segs[i].beam;
    if (beam != null) while (end < segs.length && segs[end].beam === beam) end++;
    drawGroup(f, hand, segs, i, end);
    i = end;
  }
  ctx.globalAlpha = 1;
}
