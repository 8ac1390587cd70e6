// The accordion's body: bellows and the two cases. Drawn only into the cached
// body layer, never per frame, so gradients and shadows cost nothing at play time.

import { fillShadedPlate, linearGradient, roundedRectPath } from './canvas';
import type { ColourStops, Rect } from './canvas';
import type { InstrumentLayout } from './geometry';
import { CaseColours, ChromeColours } from './palette';

const usable = (r: Rect, unit: number): boolean =>
  unit > 0 && Number.isFinite(unit) && r.w > 0 && r.h > 0 && Number.isFinite(r.x + r.y + r.w + r.h);

/** The polished-metal gradient of screws, clasps and bellows corner guards. */
export function chromeGradient(ctx: CanvasRenderingContext2D, x0: number, y0: number, x1: number, y1: number): CanvasGradient {
  return linearGradient(ctx, x0, y0, x1, y1, [[0, ChromeColours.mid], [0.35, ChromeColours.light], [0.6, ChromeColours.mid], [1, ChromeColours.dark]]);
}

export function drawScrew(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number): void {
  if (!(r > 0) || !Number.isFinite(r + cx + cy)) return;
  ctx.beginPath();
  ctx.arc(cx, cy, r, 0, Math.PI * 2);
  ctx.fillStyle = chromeGradient(ctx, cx - r, cy - r, cx + r, cy + r);
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(cx - 0.6 * r, cy);
  ctx.lineTo(cx + 0.6 * r, cy);
  ctx.lineWidth = 0.25 * r;
  ctx.strokeStyle = 'rgba(0,0,0,0.6)';
  ctx.stroke();
}

const caseAcross: ColourStops = [
  [0, CaseColours.dark], [0.18, CaseColours.mid], [0.5, CaseColours.light], [0.82, CaseColours.mid], [1, CaseColours.dark],
];
const caseDown: ColourStops = [
  [0, 'rgba(255,255,255,0.22)'], [0.04, 'rgba(255,255,255,0.06)'], [0.5, 'rgba(255,255,255,0)'], [0.96, 'rgba(0,0,0,0.15)'], [1, 'rgba(0,0,0,0.5)'],
];

/** Case body without its drop shadow: lacquer gradient, sheen, slanted reflection, edges. */
export function drawCaseBody(ctx: CanvasRenderingContext2D, rect: Rect, radius: number, unit: number): void {
  if (!usable(rect, unit)) return;
  const { x, y, w, h } = rect;
  fillShadedPlate(ctx, rect, radius, caseAcross, caseDown);
  ctx.globalAlpha = 0.06;
  ctx.beginPath();
  ctx.moveTo(x + 0.55 * w, y);
  ctx.lineTo(x + 0.75 * w, y);
  ctx.lineTo(x + 0.35 * w, y + h);
  ctx.lineTo(x + 0.15 * w, y + h);
  ctx.closePath();
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.restore();

  roundedRectPath(ctx, x + 0.5, y + 0.5, w - 1, h - 1, radius);
  ctx.lineWidth = Math.max(1, 0.05 * unit);
  ctx.strokeStyle = 'rgba(255,255,255,0.16)';
  ctx.stroke();

  roundedRectPath(ctx, x, y, w, h, radius);
  ctx.lineWidth = Math.max(1, 0.04 * unit);
  ctx.strokeStyle = '#000000';
  ctx.stroke();
}

// The pleats alternate between a fold catching the light and one in shade;
// the whole bellows darkens towards its edges; a dark frame closes each end.
const foldLit: ColourStops = [[0, '#4a4a4a'], [0.35, '#262626'], [1, '#101010']];
const foldShaded: ColourStops = [[0, '#060606'], [1, '#1a1a1a']];
const bellowsShade: ColourStops = [
  [0, 'rgba(0,0,0,0.55)'], [0.12, 'rgba(0,0,0,0)'], [0.5, 'rgba(255,255,255,0.04)'], [0.88, 'rgba(0,0,0,0)'], [1, 'rgba(0,0,0,0.6)'],
];
const bellowsFrame: ColourStops = [[0, '#020202'], [0.5, '#262626'], [1, '#020202']];

/**
 * One case with its drop shadow. Shadow lengths are not affected by the
 * transform, so `scale` (the device scale) keeps them the same size in CSS pixels.
 */
export function drawCase(ctx: CanvasRenderingContext2D, rect: Rect, unit: number, scale = 1): void {
  if (!usable(rect, unit)) return;
  const radius = 0.7 * unit;
  ctx.save();
  ctx.shadowColor = 'rgba(0,0,0,0.7)';
  ctx.shadowBlur = 1.6 * unit * scale;
  ctx.shadowOffsetX = 0;
  ctx.shadowOffsetY = 0.5 * unit * scale;
  roundedRectPath(ctx, rect.x, rect.y, rect.w, rect.h, radius);
  ctx.fillStyle = CaseColours.dark;
  ctx.fill();
  ctx.restore();
  drawCaseBody(ctx, rect, radius, unit);
}

function drawClasp(ctx: CanvasRenderingContext2D, x: number, y: number, unit: number): void {
  const w = 0.55 * unit;
  const h = 1.5 * unit;
  ctx.fillStyle = chromeGradient(ctx, x, y, x + w, y);
  ctx.fillRect(x, y, w, h);
  ctx.fillStyle = 'rgba(0,0,0,0.35)';
  const groove = Math.max(0.75, 0.03 * unit);
  for (let i = 1; i <= 8; i++) ctx.fillRect(x, y + (i / 9) * h - groove / 2, w, groove);
}

const maxFolds = 2000;

export function drawBellows(ctx: CanvasRenderingContext2D, rect: Rect, unit: number): void {
  if (!usable(rect, unit)) return;
  const f = 0.38 * unit;
  const start = rect.x + f;
  const span = rect.w - 2 * f;
  // An even count, so the pleats start and end on the same shade; bounded,
  // so that no rectangle can make it draw for ever.
  const folds = Math.round(span / (0.2 * unit));
  const n = Math.min(maxFolds, Math.max(10, folds - (folds % 2)));
  const s = span / n;
  const top = rect.y;
  const bottom = rect.y + rect.h;

  ctx.fillStyle = '#050505';
  ctx.fillRect(rect.x, rect.y, rect.w, rect.h);

  for (let i = 0; i < n; i++) {
    const x = start + i * s;
    ctx.fillStyle = linearGradient(ctx, x, 0, x + s, 0, i % 2 === 0 ? foldLit : foldShaded);
    // Half a pixel more so neighbouring folds leave no seam.
    ctx.fillRect(x, rect.y, s + 0.5, rect.h);
  }

  ctx.fillStyle = linearGradient(ctx, 0, top, 0, bottom, bellowsShade);
  ctx.fillRect(rect.x, rect.y, rect.w, rect.h);

  // Metal corner guards on every other fold line, top and bottom.
  const d = Math.min(1.5 * s, 0.3 * unit);
  for (let i = 0; i <= n; i += 2) {
    const x = start + i * s;
    for (const [edge, tip] of [[top, top + d], [bottom, bottom - d]]) {
      ctx.beginPath();
      ctx.moveTo(x - 0.7 * s, edge);
      ctx.lineTo(x + 0.7 * s, edge);
      ctx.lineTo(x, tip);
      ctx.closePath();
      ctx.fillStyle = chromeGradient(ctx, x - s, edge, x + s, edge);
      ctx.fill();
    }
  }

  for (let side = 0; side < 2; side++) {
    const fx = side === 0 ? rect.x : rect.x + rect.w - f;
    ctx.fillStyle = linearGradient(ctx, fx, 0, fx + f, 0, bellowsFrame);
    ctx.fillRect(fx, rect.y - 0.15 * unit, f, rect.h + 0.3 * unit);
    for (const at of [0.12, 0.5, 0.88]) drawScrew(ctx, fx + f / 2, rect.y + at * rect.h, 0.09 * unit);
    // Clasps sit beside the frame, towards the pleats.
    const cx = side === 0 ? fx + f : fx - 0.55 * unit;
    drawClasp(ctx, cx, rect.y, unit);
    drawClasp(ctx, cx, rect.y + rect.h - 1.5 * unit, unit);
  }
}

/** Bellows and both cases of a front-view layout. */
export function drawBody(ctx: CanvasRenderingContext2D, layout: InstrumentLayout, scale = 1): void {
  drawBellows(ctx, layout.bellows, layout.unit);
  drawCase(ctx, layout.trebleCase, layout.unit, scale);
  drawCase(ctx, layout.bassCase, layout.unit, scale);
}
