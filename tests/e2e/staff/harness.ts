// The staff in the real web view: bundled into one classic script by
// tests/e2e/audio/bundle.mjs and run by the page driver. It reads a demo from
// the page's own assets, engraves it and draws staff strips on a canvas laid
// over the page, so the driver's snapshot shows them.
import { readPackage } from '../../../web/package';
import { buildEngraving, type EngravingModel } from '../../../web/notation';
import { drawStaff, staffExtents, staffGeometry, StaffPalette, type StaffGeometry } from '../../../web/draw/staff';
import { PPQ, staffModel } from '../../../web/testing/staff-fixtures';
import { loadMusicFont, musicFontReady } from '../../../web/draw/glyphs';
import { InstrumentPalette } from '../../../web/draw/palette';

export const demos = ['ode-to-joy', 'button-accordion-demo', 'piano-accordion-demo'] as const;
const background = '#121110';

/**
 * The font's address in the app's own assets, as the build named it: found in
 * the page's scripts, else the name the caller read from the build output.
 */
let knownFont = '';
async function fontUrl(): Promise<string> {
  const html = await (await fetch('./index.html')).text();
  for (const m of html.matchAll(/src="\.?\/?(assets\/[^"]+\.js)"/g)) {
    const js = await (await fetch(`./${m[1]}`)).text();
    const hit = /Leland-[\w-]+\.otf/.exec(js);
    if (hit) return `./assets/${hit[0]}`;
  }
  if (knownFont) return `./assets/${knownFont}`;
  throw new Error('no music font among the assets');
}

async function setFont(on: boolean): Promise<boolean> {
  if (on) {
    await loadMusicFont(await fontUrl());
  } else {
    for (const face of [...document.fonts]) if (face.family.replace(/"/g, '') === 'Leland') document.fonts.delete(face);
  }
  return musicFontReady();
}

async function engrave(demo: string): Promise<EngravingModel> {
  const bytes = new Uint8Array(await (await fetch(`./demo/${demo}.brevpack`)).arrayBuffer());
  return buildEngraving(readPackage(bytes).doc);
}

/** Tells the harness the font's asset name (Leland-<tag>.otf). */
export function useFont(name: string): void {
  knownFont = name;
}

const duration = (m: EngravingModel): number => m.tempo.tickToSeconds(m.bars.length > 0 ? m.bars[m.bars.length - 1].end : 0);

function overlay(): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D; W: number; H: number } {
  const W = window.innerWidth;
  const H = window.innerHeight;
  const dpr = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(W * dpr);
  canvas.height = Math.round(H * dpr);
  Object.assign(canvas.style, { position: 'fixed', left: '0', top: '0', width: `${W}px`, height: `${H}px`, zIndex: '2147483647' });
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d')!;
  ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, W, H);
  return { canvas, ctx, W, H };
}

const frame = (): Promise<void> => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r())));

/**
 * Three strips of a demo at the start, a third and two thirds of the way in,
 * 210 px high (the stage's largest strip) and one 120 px strip at the end.
 */
export async function snapshot(demo: string, font: boolean): Promise<object> {
  const model = await engrave(demo);
  const ready = await setFont(font);
  const { ctx, W } = overlay();
  const d = duration(model);
  const at = [0, d * 0.35, d * 0.7];
  let y = 0;
  for (const s of at) {
    drawStaff(ctx, model, s, { x: 0, y, w: W, h: 210 });
    y += 215;
  }
  drawStaff(ctx, model, d * 0.9, { x: 0, y, w: W, h: 120 });
  await frame();
  return { demo, ready, bars: model.bars.length, keys: model.keys, seconds: at };
}

// ------------------------------------------------------------------ probes

type RGB = [number, number, number];

function parse(colour: string): [number, number, number, number] {
  const hex = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(colour);
  if (hex) return [parseInt(hex[1], 16), parseInt(hex[2], 16), parseInt(hex[3], 16), 1];
  const m = /rgba?\(([^)]+)\)/.exec(colour)!;
  const p = m[1].split(',').map((v) => parseFloat(v));
  return [p[0], p[1], p[2], p[3] ?? 1];
}

function over(base: RGB, colour: string, alpha = 1): RGB {
  const [r, g, b, a0] = parse(colour);
  const a = a0 * alpha;
  return [base[0] * (1 - a) + r * a, base[1] * (1 - a) + g * a, base[2] * (1 - a) + b * a];
}

const near = (p: RGB, q: RGB, tol: number): boolean => p.every((v, i) => Math.abs(v - q[i]) <= tol);

/**
 * A sounding notehead takes its finger colour, a past one is dimmed, one ahead
 * is drawn in ink: read back from the canvas at the heads' centres.
 */
export async function probes(demo: string): Promise<true | object> {
  const model = await engrave(demo);
  if (!(await setFont(true))) return { error: 'font not ready' };
  const rect = { x: 0, y: 0, w: 1280, h: 210 };
  const segs = model.segments.R;
  type Seg = (typeof segs)[number];
  const single = (s: Seg) => !s.rest && s.heads.length === 1 && s.value <= 1 && s.heads[0].accidental == null;
  // Heads in a space of the staff, so no line shows through the dimmed ink.
  const inSpace = (s: Seg) => single(s) && s.heads[0].step % 2 === 1 && s.heads[0].step > 30 && s.heads[0].step < 38;
  // A fingered note sounding, with a past and a coming note on screen beside it.
  let pick: { cur: Seg; past: Seg; ahead: Seg; seconds: number; g: StaffGeometry } | undefined;
  for (let idx = 0; idx < segs.length && !pick; idx++) {
    const cur = segs[idx];
    if (!single(cur) || model.events[cur.heads[0].event].finger == null) continue;
    const ev = model.events[cur.heads[0].event];
    const seconds = model.tempo.tickToSeconds((ev.tick + Math.min(ev.end, cur.tick + cur.len)) / 2);
    const g = staffGeometry(model, seconds, rect)!;
    const past = segs
      .slice(0, idx)
      .reverse()
      .find((s) => inSpace(s) && s.tick + s.len <= g.t && g.origin + s.tick * g.Q > g.xL + 20 && !s.heads[0].tieToNext);
    const ahead = segs.slice(idx + 1).find((s) => inSpace(s) && model.events[s.heads[0].event].tick > g.t);
    if (past && ahead) pick = { cur, past, ahead, seconds, g };
  }
  if (!pick) return { error: 'no sounding, past and coming notes on screen together' };
  const { cur, past, ahead, seconds, g } = pick;
  const ev = model.events[cur.heads[0].event];

  const canvas = document.createElement('canvas');
  canvas.width = rect.w;
  canvas.height = rect.h;
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, rect.w, rect.h);
  drawStaff(ctx, model, seconds, rect);

  const at = (s: Seg): RGB => {
    const x = Math.round(g.origin + s.tick * g.Q);
    const step = s.heads[0].step;
    const y = Math.round(g.yR - (step - 30) * (g.a / 2));
    const d = ctx.getImageData(x, y, 1, 1).data;
    return [d[0], d[1], d[2]];
  };
  const base = over(parse(background).slice(0, 3) as RGB, StaffPalette.area);
  const fingers = InstrumentPalette.fingers;
  const want = {
    sounding: parse(fingers[(ev.finger! - 1) % fingers.length]).slice(0, 3) as RGB,
    past: over(base, StaffPalette.ink, 0.45),
    ahead: over(base, StaffPalette.ink),
  };
  const got = { sounding: at(cur), past: at(past), ahead: at(ahead) };
  const ok = near(got.sounding, want.sounding, 12) && near(got.past, want.past, 24) && near(got.ahead, want.ahead, 24);
  return ok ? true : { got, want, seconds };
}

// -------------------------------------------------------------- benchmark

const quantile = (xs: number[], q: number): number => {
  const s = [...xs].sort((p, r) => p - r);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
};

/** drawStaff over 600 frames of playing (60 per second) at 1920 × 210, scale 1 and 2. */
export async function bench(demo = 'ode-to-joy'): Promise<object> {
  const model = await engrave(demo);
  const ready = await setFont(true);
  const out: Record<string, object> = {};
  for (const scale of [1, 2]) {
    const canvas = document.createElement('canvas');
    canvas.width = 1920 * scale;
    canvas.height = 210 * scale;
    document.body.appendChild(canvas);
    const ctx = canvas.getContext('2d')!;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    const times: number[] = [];
    // Warm up the glyph caches once, as the stage's first frames do.
    for (let i = 0; i < 30; i++) drawStaff(ctx, model, i / 60, { x: 0, y: 0, w: 1920, h: 210 });
    // The page's clock ticks in whole milliseconds: each frame is drawn ten
    // times over (the same work every time) and the mean taken.
    for (let i = 0; i < 600; i++) {
      const t0 = performance.now();
      for (let k = 0; k < 10; k++) drawStaff(ctx, model, 2 + i / 60, { x: 0, y: 0, w: 1920, h: 210 });
      // Reading one pixel makes the drawing finish inside the measured time.
      ctx.getImageData(0, 0, 1, 1);
      times.push((performance.now() - t0) / 10);
      if (i % 60 === 59) await new Promise((r) => setTimeout(r, 0));
    }
    canvas.remove();
    out[`scale${scale}`] = {
      median: +quantile(times, 0.5).toFixed(3),
      p95: +quantile(times, 0.95).toFixed(3),
      max: +Math.max(...times).toFixed(3),
    };
  }
  const s1 = out.scale1 as { median: number; p95: number };
  return { demo, ready, frames: 600, ...out, ok: ready && s1.median <= 2 && s1.p95 <= 4 };
}

// ------------------------------------------------------- every kind of mark

/** A made-up passage with every symbol the staff draws, for reading by eye. */
export function marksModel(): EngravingModel {
  const Q = PPQ;
  return staffModel({
    barCount: 4,
    keys: [
      { tick: 0, fifths: -3 },
      { tick: 8 * Q, fifths: 2 },
    ],
    R: [
      { tick: 0, quarters: 1, heads: [{ step: 33, accidental: 0 }], finger: 1, articulations: ['staccato'] },
      { tick: Q, quarters: 0.5, heads: [35], beam: 1 },
      { tick: 1.5 * Q, quarters: 0.25, heads: [36], beam: 1 },
      { tick: 1.75 * Q, quarters: 0.25, heads: [37], beam: 1 },
      { tick: 2 * Q, quarters: 1, heads: [28, 30, { step: 32, accidental: 1 }], articulations: ['accent'] },
      { tick: 3 * Q, quarters: 1, heads: [{ step: 35, tie: true }, { step: 36, tie: true }], stemUp: false },
      { tick: 4 * Q, quarters: 1.5, value: 1, dots: 1, heads: [35, 36], stemUp: false },
      { tick: 5.5 * Q, quarters: 0.5, heads: [42], stemUp: false },
      { tick: 6 * Q, quarters: 2, heads: [38], stemUp: false },
      { tick: 8 * Q, quarters: 4, value: 4, rest: true, wholeBar: true },
      { tick: 12 * Q, quarters: 0.25, heads: [31], beam: 2 },
      { tick: 12.25 * Q, quarters: 0.5, heads: [32], beam: 2 },
      { tick: 12.75 * Q, quarters: 0.25, heads: [33], beam: 2 },
      { tick: 13 * Q, quarters: 1, rest: true },
      { tick: 14 * Q, quarters: 2, heads: [{ step: 27, accidental: -1 }] },
    ],
    L: [
      { tick: 0, quarters: 1, heads: [14] },
      { tick: Q, quarters: 1, heads: [25, 28, 30], stemUp: false },
      { tick: 2 * Q, quarters: 2, heads: [11] },
      { tick: 4 * Q, quarters: 4, value: 4, heads: [16] },
      { tick: 8 * Q, quarters: 4, value: 4, rest: true, wholeBar: true },
      { tick: 12 * Q, quarters: 4, value: 4, rest: true, wholeBar: true },
    ],
    graces: { R: [{ tick: 6 * Q, steps: [{ step: 39, accidental: 1 }] }] },
    slurs: [
      { hand: 'R', from: Q, to: 2 * Q, fromStep: 35, toStep: 32, above: false },
      { hand: 'R', from: 4 * Q, to: 6 * Q, fromStep: 36, toStep: 38, above: true },
    ],
    hints: [
      { hand: 'R', tick: 2 * Q, step: 34, alter: 0 },
      { hand: 'L', tick: 5 * Q, step: 18, alter: 0 },
    ],
    bellows: [
      { tick: 0, dir: 'push' },
      { tick: 4 * Q, dir: 'pull' },
    ],
    registers: [
      { hand: 'R', tick: 0, low: true, middle: 2, high: true },
      { hand: 'L', tick: 0, low: true, middle: 1, high: false },
    ],
    labels: [
      { tick: 4 * Q, hand: 'R', text: 'dolce' },
      { tick: Q, hand: 'L', text: 'M' },
      { tick: 2 * Q, hand: 'L', text: 'm' },
    ],
    dynamics: [
      { tick: 0, mark: 'mf' },
      { tick: Q, end: 3 * Q, mark: 'cresc' },
      { tick: 4 * Q, mark: 'ff' },
      { tick: 5 * Q, end: 7.5 * Q, mark: 'dim' },
      { tick: 12 * Q, mark: 'pp' },
    ],
  });
}

/** The made-up passage at two sizes, before it starts and while its second bar sounds. */
export async function marks(): Promise<object> {
  const ready = await setFont(true);
  const model = marksModel();
  const { ctx, W } = overlay();
  const e = staffExtents(model);
  drawStaff(ctx, model, 0, { x: 0, y: 0, w: W, h: 12 * (e.above + 8 + e.gap + e.below) });
  drawStaff(ctx, model, 2.6, { x: 0, y: 420, w: W, h: 210 });
  drawStaff(ctx, model, 6.5, { x: 0, y: 640, w: W, h: 150 });
  await frame();
  return { ready, extents: e };
}
