// The presses drawn over a board's cached picture, every frame: sounding
// buttons lit in their finger colour, coming ones ringed, duplicates dashed.
// Nothing here is cached, so it is kept to the buttons that have a state.

import type { Button, HandBoard } from '../format';
import type { HighlightEntry } from '../plan';
import { soundOf } from '../instrument';
import { drawFingerBadge, drawFittedLabel, fullCircle, roundedRectPath } from './canvas';
import { keyRect, placeable } from './geometry';
import type { BoardLayout, KeyRect } from './geometry';
import { buttonLabel, isDarkButton } from './labels';
import { drawButtonDisc, drawKey, keyLabelPoint, keyLabelSize, keyLabelWidth, pixelTransform } from './buttons';
import type { BoardOptions, DiscOptions, PixelTransform } from './buttons';
import type { Layer } from './layers';
import { mixColour } from './palette';
import type { InstrumentPaletteRecord } from './palette';

export type HandStates = ReadonlyMap<string, HighlightEntry>;

const noDash: number[] = [];

const isActive = (e: HighlightEntry): boolean => 'active' in e && e.active === true;
const isDuplicate = (e: HighlightEntry): boolean => 'duplicate' in e && e.duplicate === true;
const upcomingOf = (e: HighlightEntry): number | undefined =>
  'upcoming' in e && typeof e.upcoming === 'number' && Number.isFinite(e.upcoming) ? Math.min(1, Math.max(0, e.upcoming)) : undefined;

/** What a highlight or a lane bar knows of its press's finger. */
interface FingerOf {
  finger?: number | null;
  fingerHidden?: boolean;
}

const hasFinger = (e: FingerOf): boolean => typeof e.finger === 'number' && e.finger !== 0 && Number.isFinite(e.finger);

/** A finger number is drawn only when there is one and the plan did not hide it. */
export function fingerShown(e: FingerOf): boolean {
  return hasFinger(e) && !e.fingerHidden;
}

/** The finger's colour, also for a hidden finger; the hand colour without one. */
export function highlightColour(e: HighlightEntry, palette: InstrumentPaletteRecord): string {
  if (!hasFinger(e)) return palette.hand;
  const i = ((Math.floor(e.finger as number) - 1) % 5 + 5) % 5;
  return palette.fingers[i] ?? palette.hand;
}

/** Finger number, note name or nothing, by the label style. */
export function highlightText(board: HandBoard, buttonId: string, e: HighlightEntry, options: BoardOptions): string {
  if (options.labels === 'finger') return fingerShown(e) ? String(e.finger) : '';
  if (options.labels === 'note') {
    return buttonLabel(soundOf(board, options.modeId, buttonId), options.octaves, options.names, options.chords);
  }
  return '';
}

/** The board's unit when it has states to draw and a usable size. */
function highlightUnit(states: HandStates, layout: BoardLayout): number | undefined {
  if (states.size === 0) return undefined;
  const unit = layout.unit;
  return unit > 0 && Number.isFinite(unit) ? unit : undefined;
}

/** One round button being highlighted: where and how large, in which colour, with what labels. */
interface ButtonSpot {
  board: HandBoard;
  button: Button;
  cx: number;
  cy: number;
  unit: number;
  r: number;
  colour: string;
  options: BoardOptions;
}

// One button is highlighted at a time; the painters read its spot and do not keep it.
const spot = {} as ButtonSpot;

/** Highlights of a board of round buttons; piano boards go to drawKeyHighlights. */
export function drawHighlights(
  ctx: CanvasRenderingContext2D,
  board: HandBoard,
  states: HandStates,
  layout: BoardLayout,
  options: BoardOptions,
  layer?: Layer,
  scale = 1,
  /** The context's transform as it stands, when the caller has read it. */
  current?: PixelTransform,
): void {
  if (board.kind === 'piano') {
    drawKeyHighlights(ctx, board, states, layout, options, layer, scale);
    return;
  }
  const unit = highlightUnit(states, layout);
  if (unit === undefined) return;
  const r = 0.42 * unit;
  let transform = current;
  for (const button of board.buttons) {
    const e = states.get(button.id);
    if (!e || !placeable(button)) continue;
    layout.projectInto(button, spot);
    spot.board = board;
    spot.button = button;
    spot.unit = unit;
    spot.r = r;
    spot.colour = highlightColour(e, options.palette);
    spot.options = options;
    // Nothing drawn here moves the transform: it is read once for the board.
    if (isActive(e)) drawSounding(ctx, spot, e, scale, (transform ??= pixelTransform(ctx, scale)));
    else if (isDuplicate(e)) drawDuplicateRing(ctx, spot);
    else drawComingRing(ctx, spot, e);
  }
}

// The disc of a lit button in its colour: a few finger colours, the same every frame.
const litDiscs = new Map<string, readonly [string, string, string]>();

function litStops(c: string): readonly [string, string, string] {
  let stops = litDiscs.get(c);
  if (!stops) {
    stops = Object.freeze([mixColour(c, '#ffffff', 0.55), c, mixColour(c, '#000000', 0.45)] as const);
    if (litDiscs.size >= 64) litDiscs.clear();
    litDiscs.set(c, stops);
  }
  return stops;
}

// drawButtonDisc reads it and does not keep it.
const discOptions: DiscOptions = {};

/** A sounding button: lit in its colour, with its label and the finger badge beside it. */
function drawSounding(ctx: CanvasRenderingContext2D, spot: ButtonSpot, e: HighlightEntry, scale: number, transform: PixelTransform): void {
  const { board, button, cx, cy, unit, r, colour: c, options } = spot;
  const rr = 0.95 * r;
  discOptions.glow = c;
  discOptions.scale = scale;
  discOptions.sprites = options.glow;
  discOptions.transform = transform;
  drawButtonDisc(ctx, cx, cy, rr, litStops(c), discOptions);
  const text = highlightText(board, button.id, e, options);
  if (text) drawFittedLabel(ctx, text, cx, cy, unit, '#ffffff', 1.55 * r);
  if (options.labels !== 'finger' && fingerShown(e)) {
    drawFingerBadge(ctx, e.finger as number, c, cx + 0.78 * r, cy - 0.78 * r, Math.max(0.46 * r, 5.5));
  }
}

/** A button that repeats a sounding note elsewhere on the board: a dashed ring. */
function drawDuplicateRing(ctx: CanvasRenderingContext2D, { cx, cy, unit, r, colour: c }: ButtonSpot): void {
  ctx.beginPath();
  ctx.arc(cx, cy, 1.05 * r, 0, fullCircle);
  ctx.setLineDash([0.12 * unit, 0.09 * unit]);
  ctx.lineWidth = 0.09 * unit;
  ctx.strokeStyle = c;
  ctx.stroke();
  ctx.setLineDash(noDash);
}

/** A coming press: a ring growing stronger as it nears, with its finger. */
function drawComingRing(ctx: CanvasRenderingContext2D, spot: ButtonSpot, e: HighlightEntry): void {
  const { board, button, cx, cy, unit, r, colour: c, options } = spot;
  const u = upcomingOf(e);
  if (u === undefined) return;
  ctx.globalAlpha = 0.3 + 0.7 * u;
  ctx.beginPath();
  ctx.arc(cx, cy, 1.12 * r, 0, fullCircle);
  ctx.lineWidth = (0.06 + 0.08 * u) * unit;
  ctx.strokeStyle = c;
  ctx.stroke();
  ctx.globalAlpha = 1;
  if (!fingerShown(e)) return;
  if (options.labels === 'finger') {
    const palette = options.palette;
    const dark = isDarkButton(button, soundOf(board, options.modeId, button.id));
    drawFittedLabel(ctx, String(e.finger), cx, cy, unit, dark ? palette.textOnEbony : palette.textOnPearl, 1.55 * r);
  } else {
    ctx.globalAlpha = 0.35 + 0.65 * u;
    drawFingerBadge(ctx, e.finger as number, c, cx + 0.78 * r, cy - 0.78 * r, Math.max(0.4 * r, 4.5));
    ctx.globalAlpha = 1;
  }
}

// A key's rectangle for the layout it was last drawn in: the layouts are kept,
// so the same keys come back every frame.
interface KeptKey {
  layout: BoardLayout;
  flipX: boolean;
  cy: number;
  rect: KeyRect;
}
const keyRects = new WeakMap<Button, KeptKey>();

function keptKey(layout: BoardLayout, key: Button, flip: BoardOptions['flip']): KeptKey {
  const held = keyRects.get(key);
  if (held && held.layout === layout && held.flipX === flip.x) return held;
  const { cy } = layout.project(key);
  const kept = { layout, flipX: flip.x, cy, rect: Object.freeze(keyRect(layout, key, cy, flip)) };
  keyRects.set(key, kept);
  return kept;
}

// Reused between frames: the lit or ringed white keys of the frame.
const litWhite: KeyRect[] = [];

function touchesLitWhite(k: KeyRect, margin: number): boolean {
  for (const w of litWhite) {
    if (k.y < w.y + w.h + margin && w.y - margin < k.y + k.h) return true;
  }
  return false;
}

/** Copies the board picture's own pixels of a key back over whatever was drawn on it. */
function restoreKey(ctx: CanvasRenderingContext2D, k: KeyRect, layer: Layer): void {
  const s = layer.scale;
  // Whole device pixels of the picture around the key: a copy on whole
  // pixels is a plain one, at fractions it is resampled at many times the
  // cost. The clip keeps it to the key.
  const x0 = Math.max(0, Math.floor((k.x - layer.x) * s));
  const y0 = Math.max(0, Math.floor((k.y - layer.y) * s));
  const x1 = Math.min(layer.canvas.width, Math.ceil((k.x + k.w - layer.x) * s));
  const y1 = Math.min(layer.canvas.height, Math.ceil((k.y + k.h - layer.y) * s));
  if (!(x1 > x0) || !(y1 > y0)) return;
  ctx.save();
  roundedRectPath(ctx, k.x, k.y, k.w, k.h, Math.min(k.h, k.w) * 0.12);
  ctx.clip();
  ctx.drawImage(layer.canvas as CanvasImageSource, x0, y0, x1 - x0, y1 - y0, layer.x + x0 / s, layer.y + y0 / s, (x1 - x0) / s, (y1 - y0) / s);
  ctx.restore();
}

/** Highlights of piano keys: lit keys repainted, black keys put back over lit white ones. */
export function drawKeyHighlights(
  ctx: CanvasRenderingContext2D,
  board: HandBoard,
  states: HandStates,
  layout: BoardLayout,
  options: BoardOptions,
  layer?: Layer,
  scale = 1,
): void {
  const unit = highlightUnit(states, layout);
  if (unit === undefined) return;
  const palette = options.palette;
  litWhite.length = 0;
  for (let p = 0; p < 2; p++) {
    const pass = p === 1;
    for (const key of board.buttons) {
      const black = key.shape === 'black';
      if (black !== pass || !placeable(key)) continue;
      const e = states.get(key.id);
      // Only black keys next to a changed white key need their picture back.
      if (!e && (!black || litWhite.length === 0)) continue;
      const { rect: k, cy } = keptKey(layout, key, options.flip);
      const active = e !== undefined && isActive(e);
      if (active) {
        drawKey(ctx, k, black, palette, highlightColour(e, palette), scale);
      } else if (black && layer && litWhite.length > 0 && touchesLitWhite(k, 2 + 0.14 * unit)) {
        restoreKey(ctx, k, layer);
      }
      if (!e) continue;
      if (!black) litWhite.push(k);
      const c = highlightColour(e, palette);
      const u = upcomingOf(e);
      if (!active && u !== undefined) {
        const lw = (0.06 + 0.08 * u) * unit;
        ctx.globalAlpha = 0.3 + 0.7 * u;
        ctx.lineWidth = lw;
        ctx.strokeStyle = c;
        ctx.strokeRect(k.x + lw / 2, k.y + lw / 2, k.w - lw, k.h - lw);
        ctx.globalAlpha = 1;
      }
      const lx = keyLabelPoint(k, black, unit);
      if (active || options.labels === 'finger') {
        const text = highlightText(board, key.id, e, options);
        const colour = active ? '#ffffff' : black ? palette.textOnEbony : palette.textOnPearl;
        drawFittedLabel(ctx, text, lx, cy, unit, colour, keyLabelWidth(k, black, unit), keyLabelSize(k, black));
      }
      if (active && options.labels !== 'finger' && fingerShown(e)) {
        drawFingerBadge(ctx, e.finger as number, c, lx, cy, Math.min(0.3 * unit, 0.45 * k.w));
      }
    }
  }
  litWhite.length = 0;
}
