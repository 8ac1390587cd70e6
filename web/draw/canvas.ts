// Small Canvas 2D helpers shared by the instrument, the lanes and the staff.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The page's sans-serif face: button labels, finger badges, captions and staff numbers. */
export const sansFamily = 'system-ui, -apple-system, sans-serif';

/** A new closed path of a rectangle with rounded corners; the caller fills, strokes or clips it. */
export function roundedRectPath(
  ctx: CanvasRenderingContext2D,
  x: number,
  y: number,
  w: number,
  h: number,
  r: number,
): void {
  // arcTo throws on a negative radius; a radius larger than half a side draws a bulge.
  const rr = Number.isFinite(r) ? Math.max(0, Math.min(r, Math.abs(w) / 2, Math.abs(h) / 2)) : 0;
  ctx.beginPath();
  ctx.moveTo(x + rr, y);
  ctx.arcTo(x + w, y, x + w, y + h, rr);
  ctx.arcTo(x + w, y + h, x, y + h, rr);
  ctx.arcTo(x, y + h, x, y, rr);
  ctx.arcTo(x, y, x + w, y, rr);
  ctx.closePath();
}

export const fullCircle = Math.PI * 2;

/** A rectangle as part of a cache key. */
export const rectKey = (r: Rect): string => `${r.x}|${r.y}|${r.w}|${r.h}`;

/** Offsets from 0 to 1 along a gradient, each with its colour. */
export type ColourStops = readonly (readonly [number, string])[];

export function linearGradient(
  ctx: CanvasRenderingContext2D,
  x0: number,
  y0: number,
  x1: number,
  y1: number,
  stops: ColourStops,
): CanvasGradient {
  const g = ctx.createLinearGradient(x0, y0, x1, y1);
  for (const [offset, colour] of stops) g.addColorStop(offset, colour);
  return g;
}

/**
 * A rounded plate filled with a gradient from left to right, then shaded from
 * top to bottom inside a clip to it. The clip stays for the caller to draw
 * more inside; the caller restores.
 */
export function fillShadedPlate(
  ctx: CanvasRenderingContext2D,
  { x, y, w, h }: Rect,
  radius: number,
  across: ColourStops,
  down: ColourStops,
): void {
  roundedRectPath(ctx, x, y, w, h, radius);
  ctx.fillStyle = linearGradient(ctx, x, 0, x + w, 0, across);
  ctx.fill();
  ctx.save();
  ctx.clip();
  ctx.fillStyle = linearGradient(ctx, 0, y, 0, y + h, down);
  ctx.fillRect(x, y, w, h);
}

/** The uniform scale from CSS to device pixels that the caller set; 1 when it reads 0. */
export function deviceScale(ctx: CanvasRenderingContext2D): number {
  if (typeof ctx.getTransform !== 'function') return 1;
  return deviceScaleOf(ctx.getTransform());
}

/** deviceScale from a transform the caller has read already. */
export function deviceScaleOf(m: Pick<DOMMatrix, 'a'>): number {
  const a = Math.abs(m.a);
  return Number.isFinite(a) && a > 0 ? a : 1;
}

const reportedDrawFailures = new Set<string>();

/**
 * Runs a drawing step between save and restore. A record that cannot be drawn
 * leaves what was drawn and the frame goes on; the first failure of each step
 * is logged, not one every frame.
 */
export function drawGuarded(ctx: CanvasRenderingContext2D, step: string, draw: () => void): void {
  ctx.save();
  try {
    draw();
  } catch (e) {
    if (!reportedDrawFailures.has(step)) {
      reportedDrawFailures.add(step);
      console.error(`${step} could not be drawn:`, e);
    }
  } finally {
    ctx.restore();
  }
}

/** The overlap of two rectangles, or undefined when it is empty. */
/** Whether two rectangles (or two absent ones) are the same numbers. */
export const sameRect = (a: Rect | undefined, b: Rect | undefined): boolean =>
  a === b || (a !== undefined && b !== undefined && a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h);

export function intersectRects(a: Rect, b: Rect): Rect | undefined {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const w = Math.min(a.x + a.w, b.x + b.w) - x;
  const h = Math.min(a.y + a.h, b.y + b.h) - y;
  // Written so that NaN also counts as empty.
  if (!(w > 0) || !(h > 0)) return undefined;
  return { x, y, w, h };
}

// Measuring a text costs about as much as drawing it, and the same few names
// are measured every frame: widths are kept per font and text.
// (Per font, then per text: a joined key would be a new string each call.)
const widths = new Map<string, Map<string, number>>();
let widthCount = 0;
const maxWidths = 4096;

/** The width of text in `font`, which must be the context's font. */
export function textWidth(ctx: CanvasRenderingContext2D, font: string, text: string): number {
  let ofFont = widths.get(font);
  let w = ofFont?.get(text);
  if (w === undefined) {
    w = ctx.measureText(text).width;
    if (widthCount >= maxWidths) {
      widths.clear();
      widthCount = 0;
      ofFont = undefined;
    }
    if (!ofFont) widths.set(font, (ofFont = new Map()));
    ofFont.set(text, w);
    widthCount++;
  }
  return w;
}

// Label fonts by size: a frame sets the same few sizes again and again.
const labelFonts = new Map<number, string>();
const badgeFonts = new Map<number, string>();

function fontOf(fonts: Map<number, string>, size: number, make: (size: number) => string): string {
  let font = fonts.get(size);
  if (font === undefined) {
    if (fonts.size >= 256) fonts.clear();
    fonts.set(size, (font = make(size)));
  }
  return font;
}

const labelFont = (size: number): string => `600 ${size}px ${sansFamily}`;
const badgeFont = (size: number): string => `800 ${size}px ${sansFamily}`;
const fingerTexts = ['0', '1', '2', '3', '4', '5'];

/**
 * Text centred on (x, y), shrunk to fit maxWidth; too small to read (under
 * 3 px) means not drawn at all.
 */
export function drawFittedLabel(
  ctx: CanvasRenderingContext2D,
  text: string,
  x: number,
  y: number,
  unit: number,
  colour: string,
  maxWidth: number = 0.7 * unit,
  maxSize: number = 0.7 * unit,
): void {
  if (!text) return;
  let size = Math.min(0.34 * unit, maxSize);
  if (!(size >= 3) || !Number.isFinite(x) || !Number.isFinite(y)) return;
  const font = fontOf(labelFonts, size, labelFont);
  ctx.font = font;
  const width = textWidth(ctx, font, text);
  if (width > maxWidth) {
    size *= maxWidth / width;
    if (!(size >= 3)) return;
    ctx.font = fontOf(labelFonts, size, labelFont);
  }
  ctx.fillStyle = colour;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, x, y + 0.02 * unit);
}

/** A coloured disc with the finger number in white, outlined for contrast on any colour. */
export function drawFingerBadge(
  ctx: CanvasRenderingContext2D,
  finger: number | string,
  colour: string,
  x: number,
  y: number,
  radius: number,
): void {
  if (!(radius > 0) || !Number.isFinite(radius) || !Number.isFinite(x) || !Number.isFinite(y)) return;
  ctx.save();
  ctx.beginPath();
  ctx.arc(x, y, radius, 0, Math.PI * 2);
  ctx.fillStyle = colour;
  ctx.fill();
  ctx.lineWidth = Math.max(1, 0.22 * radius);
  ctx.strokeStyle = 'rgba(8,6,6,0.9)';
  ctx.stroke();
  const text = typeof finger === 'number' && fingerTexts[finger] !== undefined ? fingerTexts[finger] : String(finger);
  ctx.font = fontOf(badgeFonts, 1.3 * radius, badgeFont);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  ctx.lineWidth = 0.28 * radius;
  ctx.strokeStyle = 'rgba(8,6,6,0.65)';
  ctx.strokeText(text, x, y + 0.05 * radius);
  ctx.fillStyle = '#ffffff';
  ctx.fillText(text, x, y + 0.05 * radius);
  ctx.restore();
}
