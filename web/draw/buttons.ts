// Buttons, keys and the board plate. The plain board is drawn once into the
// board layer; drawButtonDisc and drawKey are used again per frame for lit buttons.

import type { HandBoard } from '../format';
import { soundOf } from '../instrument';
import { drawFittedLabel, fillShadedPlate, fullCircle, linearGradient, roundedRectPath } from './canvas';
import type { ColourStops, Rect } from './canvas';
import { keyRect, layoutBoard, placeable } from './geometry';
import type { BoardLayout, Flip, KeyRect } from './geometry';
import { buttonLabel, isDarkButton, type LabelStyle } from './labels';
import type { GlowSprites } from './glow';
import { mixColour } from './palette';
import type { InstrumentPaletteRecord } from './palette';

export interface BoardOptions {
  labels: LabelStyle | string;
  octaves?: string;
  names?: string;
  chords?: string;
  palette: InstrumentPaletteRecord;
  /** Mode whose sounds the board shows. */
  modeId: string;
  flip: Flip;
  clip?: Rect;
  /** Halos of lit buttons, kept by the renderer. */
  glow?: GlowSprites;
}

export interface DiscOptions {
  /** Halo colour of a lit button. */
  glow?: string;
  /** Opacity of a drop shadow, when no glow. */
  shadow?: number;
  /** Pinkish-blue sheen of mother of pearl. */
  pearl?: boolean;
  /** Device scale: shadow lengths are not scaled by the transform. */
  scale?: number;
  /** Ready halos for the glow; without them the shadow is drawn here. */
  sprites?: GlowSprites;
  /** The context's transform as it stands, when the caller has read it already. */
  transform?: PixelTransform;
}

/** The parts of a transform that place a halo on whole device pixels. */
export type PixelTransform = Pick<DOMMatrix, 'a' | 'd' | 'e' | 'f'>;

/** The context's transform, or a plain scale where it cannot be read. */
export function pixelTransform(ctx: CanvasRenderingContext2D, scale: number): PixelTransform {
  return typeof ctx.getTransform === 'function' ? ctx.getTransform() : { a: scale, d: scale, e: 0, f: 0 };
}

const pearlSheen: ColourStops = [[0, 'rgba(255,214,232,0.18)'], [0.5, 'rgba(255,255,255,0)'], [1, 'rgba(190,232,255,0.2)']];

function noShadow(ctx: CanvasRenderingContext2D): void {
  ctx.shadowColor = 'rgba(0,0,0,0)';
  ctx.shadowBlur = 0;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0;
}

function discGradient(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number, colours: readonly [string, string, string]): CanvasGradient {
  const g = ctx.createRadialGradient(cx - 0.3 * r, cy - 0.35 * r, 0.05 * r, cx, cy, r);
  g.addColorStop(0, colours[0]);
  g.addColorStop(0.6, colours[1]);
  g.addColorStop(1, colours[2]);
  return g;
}

// Lit buttons are drawn every frame at the same places in the same colours. A
// gradient is a value in the coordinates it is filled in: one made from the
// same numbers and stops paints the same, so the last few are used again.
interface KeptGradient {
  cx: number;
  cy: number;
  r: number;
  c0: string;
  c1: string;
  c2: string;
  gradient: CanvasGradient;
}
const keptGradients: KeptGradient[] = [];
let nextKept = 0;
const maxKeptGradients = 32;

function keptDiscGradient(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number, colours: readonly [string, string, string]): CanvasGradient {
  for (const k of keptGradients) {
    if (k.cx === cx && k.cy === cy && k.r === r && k.c0 === colours[0] && k.c1 === colours[1] && k.c2 === colours[2]) return k.gradient;
  }
  const gradient = discGradient(ctx, cx, cy, r, colours);
  const kept = { cx, cy, r, c0: colours[0], c1: colours[1], c2: colours[2], gradient };
  if (keptGradients.length < maxKeptGradients) keptGradients.push(kept);
  else keptGradients[nextKept] = kept;
  nextKept = (nextKept + 1) % maxKeptGradients;
  return gradient;
}

export function drawButtonDisc(
  ctx: CanvasRenderingContext2D,
  cx: number,
  cy: number,
  r: number,
  colours: readonly [string, string, string],
  options: DiscOptions = {},
): void {
  if (!(r > 0) || !Number.isFinite(r + cx + cy)) return;
  const scale = options.scale ?? 1;
  const sprite = options.glow && options.sprites ? options.sprites.get(options.glow, r, 1.2 * r * scale, scale) : null;
  let shadowed = false;
  if (sprite) {
    // On whole device pixels the copy is a plain one; at a fraction of a
    // pixel it is resampled, at many times the cost. Half a device pixel off
    // does not show in a blur.
    const m = options.transform ?? pixelTransform(ctx, scale);
    const x = (Math.round(m.a * cx + m.e) - sprite.half - m.e) / m.a;
    const y = (Math.round(m.d * cy + m.f) - sprite.half - m.f) / m.d;
    const size = sprite.canvas.width / scale;
    ctx.drawImage(sprite.canvas as CanvasImageSource, x, y, size, size);
  } else if (options.glow) {
    shadowed = true;
    ctx.shadowColor = options.glow;
    ctx.shadowBlur = 1.2 * r * scale;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0;
  } else if (options.shadow !== undefined) {
    shadowed = true;
    ctx.shadowColor = `rgba(0,0,0,${options.shadow})`;
    ctx.shadowBlur = 0.45 * r * scale;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0.2 * r * scale;
  }
  const g = options.glow ? keptDiscGradient(ctx, cx, cy, r, colours) : discGradient(ctx, cx, cy, r, colours);
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, fullCircle);
  ctx.fillStyle = g;
  ctx.fill();
  if (shadowed) noShadow(ctx);

  if (options.pearl) {
    ctx.fillStyle = linearGradient(ctx, cx - r, cy - r, cx + r, cy + r, pearlSheen);
    ctx.fill();
  }
  ctx.lineWidth = Math.max(0.75, 0.07 * r);
  ctx.strokeStyle = 'rgba(0,0,0,0.6)';
  ctx.stroke();

  ctx.beginPath();
  ctx.ellipse(cx - 0.18 * r, cy - 0.38 * r, 0.52 * r, 0.26 * r, -0.35, 0, fullCircle);
  ctx.fillStyle = 'rgba(255,255,255,0.3)';
  ctx.fill();
}

// A lit key's shades of its colour: a few finger colours, the same every frame.
const litKeys = new Map<string, { blackMiddle: string; whiteBack: string; whiteFront: string }>();

function litKeyColours(colour: string): { blackMiddle: string; whiteBack: string; whiteFront: string } {
  let shades = litKeys.get(colour);
  if (!shades) {
    shades = Object.freeze({
      blackMiddle: mixColour(colour, '#ffffff', 0.25),
      whiteBack: mixColour(colour, '#000000', 0.15),
      whiteFront: mixColour(colour, '#ffffff', 0.35),
    });
    if (litKeys.size >= 64) litKeys.clear();
    litKeys.set(colour, shades);
  }
  return shades;
}

function keyGradient(
  ctx: CanvasRenderingContext2D,
  k: KeyRect,
  black: boolean,
  palette: InstrumentPaletteRecord,
  back: number,
  colour: string | undefined,
): CanvasGradient {
  const held = colour ? litKeyGradients.get(k) : undefined;
  if (held && held.colour === colour && held.black === black) return held.gradient;
  const g = ctx.createLinearGradient(back, 0, k.front, 0);
  const lit = colour ? litKeyColours(colour) : undefined;
  if (black) {
    g.addColorStop(0, colour ?? palette.ebony[2]);
    g.addColorStop(0.75, lit ? lit.blackMiddle : palette.ebony[1]);
    g.addColorStop(1, colour ?? palette.ebony[0]);
  } else {
    g.addColorStop(0, lit ? lit.whiteBack : '#d8d3ca');
    g.addColorStop(0.15, colour ?? palette.pearl[1]);
    g.addColorStop(1, lit ? lit.whiteFront : palette.pearl[0]);
  }
  // A frozen rectangle stays the same key in the same place; a lit gradient
  // does not depend on the palette, so it is kept with the rectangle.
  if (colour && Object.isFrozen(k)) litKeyGradients.set(k, { colour, black, gradient: g });
  return g;
}

const litKeyGradients = new WeakMap<KeyRect, { colour: string; black: boolean; gradient: CanvasGradient }>();

/**
 * A piano key, plain (ivory or ebony) or lit in a colour. Only a plain black
 * key casts a shadow: a lit one is drawn over the picture that has it already.
 */
export function drawKey(
  ctx: CanvasRenderingContext2D,
  k: KeyRect,
  black: boolean,
  palette: InstrumentPaletteRecord,
  colour?: string,
  scale = 1,
): void {
  if (!(k.w > 0) || !(k.h > 0) || !Number.isFinite(k.x + k.y + k.w + k.h)) return;
  const frontAtX = k.front === k.x;
  const back = frontAtX ? k.x + k.w : k.x;
  const g = keyGradient(ctx, k, black, palette, back, colour);
  const radius = Math.min(k.h, k.w) * (black ? 0.12 : 0.06);
  const shadow = black && !colour;
  if (shadow) {
    ctx.shadowColor = 'rgba(0,0,0,0.5)';
    ctx.shadowBlur = 0.3 * k.h * scale;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 0.12 * k.h * scale;
  }
  roundedRectPath(ctx, k.x, k.y, k.w, k.h, radius);
  ctx.fillStyle = g;
  ctx.fill();
  if (shadow) noShadow(ctx);
  ctx.lineWidth = Math.max(0.75, 0.04 * k.h);
  ctx.strokeStyle = 'rgba(0,0,0,0.45)';
  ctx.stroke();
  if (black) {
    ctx.fillStyle = 'rgba(255,255,255,0.14)';
    ctx.fillRect(frontAtX ? k.x + 0.05 * k.w : k.x + 0.75 * k.w, k.y + 0.18 * k.h, 0.2 * k.w, 0.18 * k.h);
  }
}

const plateDown: ColourStops = [[0, 'rgba(255,255,255,0.07)'], [0.08, 'rgba(255,255,255,0)'], [0.92, 'rgba(0,0,0,0)'], [1, 'rgba(0,0,0,0.3)']];

export function drawBoardBackground(
  ctx: CanvasRenderingContext2D,
  plate: Rect,
  unit: number,
  palette: InstrumentPaletteRecord,
): void {
  if (!(unit > 0) || !(plate.w > 0) || !(plate.h > 0) || !Number.isFinite(plate.x + plate.y + plate.w + plate.h)) return;
  const { x, y, w, h } = plate;
  const across: ColourStops = [[0, palette.board[1]], [0.5, palette.board[0]], [1, palette.board[1]]];
  fillShadedPlate(ctx, plate, 0.4 * unit, across, plateDown);
  ctx.restore();
  roundedRectPath(ctx, x, y, w, h, 0.4 * unit);
  ctx.lineWidth = Math.max(1, 0.06 * unit);
  ctx.strokeStyle = 'rgba(0,0,0,0.85)';
  ctx.stroke();
  roundedRectPath(ctx, x + 0.05 * unit, y + 0.05 * unit, w - 0.1 * unit, h - 0.1 * unit, 0.36 * unit);
  ctx.lineWidth = Math.max(0.75, 0.025 * unit);
  ctx.strokeStyle = 'rgba(255,255,255,0.14)';
  ctx.stroke();
}

export const isPianoBoard = (board: Pick<HandBoard, 'kind'>): boolean => board.kind === 'piano';

/** Where a key's text sits: a black key's middle, 0.55 unit in from a white key's front. */
export function keyLabelPoint(k: KeyRect, black: boolean, unit: number): number {
  if (black) return k.x + k.w / 2;
  return k.front === k.x ? k.front + 0.55 * unit : k.front - 0.55 * unit;
}

/** Largest width and size of a key's text. */
export function keyLabelLimits(k: KeyRect, black: boolean, unit: number): [number, number] {
  return [keyLabelWidth(k, black, unit), keyLabelSize(k, black)];
}

export const keyLabelWidth = (k: KeyRect, black: boolean, unit: number): number => (black ? 0.9 * k.w : unit);
export const keyLabelSize = (k: KeyRect, black: boolean): number => (black ? 0.8 * k.h : 0.7 * k.h);


/** The plain board: plate, buttons or keys, markers and, with labels "note", their names. */
export function drawBoardPicture(
  ctx: CanvasRenderingContext2D,
  board: HandBoard,
  rect: Rect,
  options: BoardOptions,
  scale = 1,
): BoardLayout {
  const layout = layoutBoard(board, rect, options.flip);
  const unit = layout.unit;
  if (!(unit > 0) || !Number.isFinite(unit)) return layout;
  const palette = options.palette;
  drawBoardBackground(ctx, layout.board, unit, palette);
  const buttons = Array.isArray(board.buttons) ? board.buttons : [];
  const withNames = options.labels === 'note';

  if (isPianoBoard(board)) {
    for (const pass of [false, true]) {
      for (const key of buttons) {
        if ((key.shape === 'black') !== pass || !placeable(key)) continue;
        const { cy } = layout.project(key);
        const k = keyRect(layout, key, cy, options.flip);
        drawKey(ctx, k, pass, palette, undefined, scale);
        if (!withNames) continue;
        const text = buttonLabel(soundOf(board, options.modeId, key.id), options.octaves, options.names, options.chords);
        const [maxWidth, maxSize] = keyLabelLimits(k, pass, unit);
        drawFittedLabel(ctx, text, keyLabelPoint(k, pass, unit), cy, unit, pass ? palette.textOnEbony : palette.textOnPearl, maxWidth, maxSize);
      }
    }
    return layout;
  }

  const r = 0.42 * unit;
  for (const button of buttons) {
    if (!placeable(button)) continue;
    const sound = soundOf(board, options.modeId, button.id);
    const dark = isDarkButton(button, sound);
    const { cx, cy } = layout.project(button);
    // A button that is silent in this mode is shown faded, without its name.
    ctx.globalAlpha = sound ? 1 : 0.3;
    drawButtonDisc(ctx, cx, cy, r, dark ? palette.ebony : palette.pearl, { shadow: 0.7, pearl: !dark, scale });
    if (button.marker) {
      ctx.beginPath();
      ctx.arc(cx, cy, 0.62 * r, 0, fullCircle);
      ctx.lineWidth = Math.max(1, 0.1 * r);
      ctx.strokeStyle = dark ? 'rgba(255,255,255,0.35)' : palette.marker;
      ctx.stroke();
    }
    if (withNames && sound) {
      const text = buttonLabel(sound, options.octaves, options.names, options.chords);
      drawFittedLabel(ctx, text, cx, cy, unit, dark ? palette.textOnEbony : palette.textOnPearl, 1.55 * r);
    }
    ctx.globalAlpha = 1;
  }
  return layout;
}
