// Small Canvas 2D helpers shared by the instrument, the lanes and the staff.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const labelFamily = 'system-ui, -apple-system, sans-serif';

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

/** The overlap of two rectangles, or undefined when it is empty. */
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
const widths = new Map<string, number>();
const maxWidths = 4096;

/** The width of text in `font`, which must be the context's font. */
export function textWidth(ctx: CanvasRenderingContext2D, font: string, text: string): number {
  const key = `${font}\n${text}`;
  let w = widths.get(key);
  if (w === undefined) {
    w = ctx.measureText(text).width;
    if (widths.size >= maxWidths) widths.clear();
    widths.set(key, w);
  }
  return w;
}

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
  const font = `600 ${size}px ${labelFamily}`;
  ctx.font = font;
  const width = textWidth(ctx, font, text);
  if (width > maxWidth) {
    size *= maxWidth / width;
    if (!(size >= 3)) return;
    ctx.font = `600 ${size}px ${labelFamily}`;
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
  const text = String(finger);
  ctx.font = `800 ${1.3 * radius}px ${labelFamily}`;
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
