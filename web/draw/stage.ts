// One picture of the piece at the heard position: background, caption band,
// staff strip, lanes, instrument and, in video frames, the watermark. The same
// code draws the screen and every video frame, so both always agree.

import type { Hand, SongDocument } from '../format';
import type { PlaybackPlan } from '../plan';
import { ButtonStatesScratch, leftModeAtTime, type DuplicateModes } from '../plan';
import type { EngravingModel } from '../notation';
import { deviceScale, deviceScaleOf, rectKey, sansFamily, type Rect } from './canvas';
import { layoutInstrument } from './geometry';
import { InstrumentRenderer, type InstrumentDrawOptions } from './instrument';
import { LanesRenderer, type LanesDrawOptions } from './lanes';
import { defaultCanvasFactory } from './layers';
import type { CanvasFactory, LayerCanvas } from './layers';
import { drawStaff, drawStaffGround, staffExtents, type StaffExtents } from './staff';
import { siteDomain } from '../config';

/** The enlarged part of the instrument for full-screen play, as fractions of the instrument box. */
export interface ZoomArea {
  /** Frame centre across the box, 0..1. */
  x: number;
  /** Frame centre down the box, 0..1. */
  y: number;
  /** Frame width as a fraction of the box width. */
  w: number;
}

export interface StageCaption {
  title: string;
  site: string;
}

export interface StageLook {
  view: string;
  labels: string;
  octaves: string;
  names: string;
  chords: string;
  chordNotes: string;
  hidden: Readonly<Record<Hand, boolean>>;
  lanes: boolean;
  duplicates: boolean;
  staff: boolean;
  caption: StageCaption | null;
  zoom: ZoomArea | null;
}

export interface StageParams {
  doc: Pick<SongDocument, 'instrument'>;
  plan: Pick<PlaybackPlan, 'presses' | 'maxPress' | 'modes' | 'duplicatesOf'>;
  /** The engraving for the staff strip; none leaves the strip empty. */
  notation: EngravingModel | null;
  look: StageLook;
  /** Larger caption type: small screens and portrait video. */
  compact: boolean;
  /** Video frames: the watermark is drawn and its band reserved. */
  link: boolean;
}

export interface StageLayout {
  /** Watermark band height; 0 on the screen. */
  bottom: number;
  /** Staff strip height; 0 when the staff is off. */
  staffH: number;
  /** Inside the margins. */
  full: Rect;
  area: Rect | null;
  /** From the outer edge of one case to the outer edge of the other. */
  inst: Rect | null;
}

/** How far the staff reaches above, between and below its two systems, in staff spaces. */
export type { StaffExtents } from './staff';

export const stageMargin = 16;
export const smallestFull = 40;
export const lanesInset = 110;
export const lanesInsetFrom = 600;
export const lanesWindow = 3;
export const highlightWindow = 1;

// Without a notation there is no staff strip.
function stripExtents(notation: EngravingModel | null): StaffExtents | null {
  return notation ? staffExtents(notation) : null;
}

/** Caption type size for a canvas width. */
export function captionFontSize(W: number, compact: boolean): number {
  return compact ? Math.min(40, Math.max(16, W / 32)) : Math.min(27, Math.max(11, W / 48));
}

const lines = (caption: StageCaption | null | undefined): { title: boolean; site: boolean } => ({
  title: !!caption && caption.title !== '',
  site: !!caption && caption.site !== '',
});

/** Height of the caption band: two lines, one line or none. */
export function captionBandHeight(W: number, compact: boolean, caption: StageCaption | null | undefined): number {
  const { title, site } = lines(caption);
  const F = captionFontSize(W, compact);
  if (title && site) return F * 2.6;
  if (title || site) return F * 1.7;
  return 0;
}

export function watermarkBandHeight(W: number, compact: boolean): number {
  return captionFontSize(W, compact) * 1.3;
}

/** Staff strip height for a canvas height and the strip's scale s (1 for the smallest extents). */
export function staffStripHeight(H: number, s: number): number {
  return Math.min(0.45 * H, 210 * s, Math.max(120, 0.3 * H * s));
}

function instrumentBox(doc: StageParams['doc'], area: Rect, view: string): Rect {
  const l = layoutInstrument(doc.instrument.rightHand, doc.instrument.leftHand, area, view);
  const x0 = Math.min(l.trebleCase.x, l.bassCase.x);
  const x1 = Math.max(l.trebleCase.x + l.trebleCase.w, l.bassCase.x + l.bassCase.w);
  return { x: x0, y: l.trebleCase.y, w: x1 - x0, h: l.trebleCase.h };
}

export function stageLayout(W: number, H: number, params: StageParams): StageLayout {
  const { look } = params;
  const bottom = params.link ? watermarkBandHeight(W, params.compact) : 0;
  let staffH = 0;
  if (look.staff) {
    const e = stripExtents(params.notation);
    if (e) staffH = staffStripHeight(H, (e.above + 8 + e.gap + e.below) / 19);
  }
  const caption = look.caption ? captionBandHeight(W, params.compact, look.caption) : 0;
  const full: Rect = {
    x: stageMargin,
    y: stageMargin + caption,
    w: W - 2 * stageMargin,
    h: H - bottom - staffH - caption - 2 * stageMargin,
  };
  if (!(full.w >= smallestFull) || !(full.h >= smallestFull)) return { bottom, staffH, full, area: null, inst: null };

  let area = full;
  if (look.lanes && full.w >= lanesInsetFrom) {
    const box = instrumentBox(params.doc, full, look.view);
    // Room for the lanes beside the cases.
    if (box.x - full.x < lanesInset) area = { x: full.x + lanesInset, y: full.y, w: full.w - 2 * lanesInset, h: full.h };
  }
  return { bottom, staffH, full, area, inst: instrumentBox(params.doc, area, look.view) };
}

const clamp = (v: number, lo: number, hi: number): number => Math.min(hi, Math.max(lo, v));

/** The frame of the given aspect that the zoom shows, always inside the box. */
export function zoomFrame(aspect: number, box: Rect, zoom: ZoomArea): Rect {
  const w = Math.min(zoom.w * box.w, box.w, box.h * aspect);
  const h = w / aspect;
  const cx = clamp(box.x + zoom.x * box.w, box.x + w / 2, box.x + box.w - w / 2);
  const cy = clamp(box.y + zoom.y * box.h, box.y + h / 2, box.y + box.h - h / 2);
  return { x: cx - w / 2, y: cy - h / 2, w, h };
}

/** Where to lay the instrument out so that the zoom frame fills the area exactly. */
export function zoomedArea(area: Rect, box: Rect, zoom: ZoomArea): Rect {
  const f = zoomFrame(area.w / area.h, box, zoom);
  const k = area.w / f.w;
  const cx = area.x + area.w / 2;
  const cy = area.y + area.h / 2;
  const fx = f.x + f.w / 2;
  const fy = f.y + f.h / 2;
  return {
    x: cx + (area.x - cx) * k - (fx - cx) * k,
    y: cy + (area.y - cy) * k - (fy - cy) * k,
    w: area.w * k,
    h: area.h * k,
  };
}

export function drawStageBackground(ctx: CanvasRenderingContext2D, W: number, H: number): void {
  const m = Math.max(W, H);
  if (!(m > 0)) return;
  ctx.save();
  // A circle squeezed into an ellipse of radii 0.75 W and 0.75 H.
  ctx.translate(W / 2, 0.4 * H);
  ctx.scale(W / m, H / m);
  const g = ctx.createRadialGradient(0, 0, 0, 0, 0, 0.75 * m);
  g.addColorStop(0, '#3a2a24');
  g.addColorStop(0.55, '#1a1412');
  g.addColorStop(1, '#0d0b0a');
  ctx.fillStyle = g;
  // The whole canvas in the squeezed coordinates.
  ctx.fillRect(-m / 2, -0.4 * m, m, m);
  ctx.restore();
}

export function drawCaptionBand(ctx: CanvasRenderingContext2D, W: number, compact: boolean, caption: StageCaption): void {
  const { title, site } = lines(caption);
  if (!title && !site) return;
  const F = captionFontSize(W, compact);
  const b = captionBandHeight(W, compact, caption);
  ctx.save();
  ctx.fillStyle = 'rgba(0, 0, 0, 0.55)';
  ctx.fillRect(0, 0, W, b);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  if (title) {
    ctx.font = `600 ${F}px ${sansFamily}`;
    ctx.fillStyle = '#f3ede4';
    ctx.fillText(caption.title, W / 2, site ? 0.95 * F : b / 2);
  }
  if (site) {
    ctx.font = `${0.62 * F}px ${sansFamily}`;
    ctx.fillStyle = 'rgba(243, 237, 228, 0.8)';
    ctx.fillText(caption.site, W / 2, title ? 1.95 * F : b / 2);
  }
  ctx.restore();
}

export function drawWatermark(ctx: CanvasRenderingContext2D, W: number, H: number, compact: boolean): void {
  const b = watermarkBandHeight(W, compact);
  ctx.save();
  ctx.font = `${0.5 * b}px ${sansFamily}`;
  ctx.fillStyle = 'rgba(243, 237, 228, 0.7)';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(siteDomain, W / 2, H - b / 2);
  ctx.restore();
}

// Beyond any screen or video frame.
const maxBackgroundPixels = 8192 * 8192;

/** What else the background picture holds: a part of the frame that never moves. */
export interface StageBackdrop {
  /** Names everything the painting depends on. */
  key: string;
  paint(ctx: CanvasRenderingContext2D): void;
}

/**
 * The background as a cached picture: filling a full-screen radial gradient costs
 * several times more than copying it. Two entries: the screen and video frames.
 */
export class StageBackground {
  private entries: { W: number; H: number; scale: number; key: string; canvas: LayerCanvas }[] = [];
  builds = 0;

  constructor(private readonly makeCanvas: CanvasFactory = defaultCanvasFactory) {}

  draw(ctx: CanvasRenderingContext2D, W: number, H: number, backdrop?: StageBackdrop, scale: number = deviceScale(ctx)): void {
    const key = backdrop?.key ?? '';
    let entry: (typeof this.entries)[number] | undefined;
    for (const e of this.entries) if (e.W === W && e.H === H && e.scale === scale && e.key === key) entry = e;
    if (!entry) {
      const width = Math.ceil(W * scale);
      const height = Math.ceil(H * scale);
      const canvas = width > 0 && height > 0 && width * height <= maxBackgroundPixels ? this.makeCanvas(width, height) : null;
      const pctx = canvas?.getContext('2d') as CanvasRenderingContext2D | null | undefined;
      if (!canvas || !pctx) {
        drawStageBackground(ctx, W, H);
        backdrop?.paint(ctx);
        return;
      }
      pctx.setTransform(width / W, 0, 0, height / H, 0, 0);
      drawStageBackground(pctx, W, H);
      backdrop?.paint(pctx);
      this.builds++;
      entry = { W, H, scale, key, canvas };
      this.entries.push(entry);
      if (this.entries.length > 2) this.entries.shift();
    }
    if (coversExactly(ctx, entry.canvas, W, H)) {
      // The picture is opaque and lands pixel for pixel on the whole canvas: copying it
      // gives the same pixels as blending it, without reading what was there.
      ctx.save();
      ctx.globalCompositeOperation = 'copy';
      ctx.drawImage(entry.canvas as CanvasImageSource, 0, 0, W, H);
      ctx.restore();
    } else {
      ctx.drawImage(entry.canvas as CanvasImageSource, 0, 0, W, H);
    }
  }
}

/** True when the canvas is W × H CSS pixels at a whole number of pixels each way, with no offset. */
function mapsExactly(ctx: CanvasRenderingContext2D, t: DOMMatrix | undefined, W: number, H: number): boolean {
  const canvas = (ctx as { canvas?: { width: number; height: number } }).canvas;
  return !!canvas && !!t && t.b === 0 && t.c === 0 && t.e === 0 && t.f === 0 && t.a === t.d &&
    canvas.width === t.a * W && canvas.height === t.d * H && Number.isInteger(canvas.width) && Number.isInteger(canvas.height);
}

/** True when a picture drawn at (0, 0, W, H) fills the context's canvas one pixel for one. */
function coversExactly(ctx: CanvasRenderingContext2D, picture: LayerCanvas, W: number, H: number): boolean {
  const canvas = (ctx as { canvas?: { width: number; height: number } }).canvas;
  if (!canvas || canvas.width !== picture.width || canvas.height !== picture.height || typeof ctx.getTransform !== 'function') return false;
  const t = ctx.getTransform();
  return t.b === 0 && t.c === 0 && t.e === 0 && t.f === 0 && t.a * W === picture.width && t.d * H === picture.height;
}

export interface StageRenderers {
  background: StageBackground;
  instrument: InstrumentRenderer;
  lanes: LanesRenderer;
}

// One set for the page: their cached pictures hold one entry for the screen and one for video frames.
const shared: StageRenderers = { background: new StageBackground(), instrument: new InstrumentRenderer(), lanes: new LanesRenderer() };

// Instruments by identity, for the background picture's key.
const objectIds = new WeakMap<object, number>();
let nextObjectId = 1;
function objectId(o: object): number {
  let id = objectIds.get(o);
  if (id === undefined) objectIds.set(o, (id = nextObjectId++));
  return id;
}

const firstModeId = (modes: readonly { id: string }[] | undefined): string =>
  Array.isArray(modes) && modes[0] ? modes[0].id : '';

export function composeStage(
  ctx: CanvasRenderingContext2D,
  W: number,
  H: number,
  now: number,
  leftMode: string,
  params: StageParams,
  renderers: StageRenderers = shared,
): void {
  const { plan } = params;
  // Read once: every step below puts the transform back as it found it.
  const transform = typeof ctx.getTransform === 'function' ? ctx.getTransform() : undefined;
  const scale = transform ? deviceScaleOf(transform) : 1;
  const frame = stagePlan(renderers, W, H, leftMode, params, scale, mapsExactly(ctx, transform, W, H));
  const { layout } = frame;
  const { area, inst } = layout;
  renderers.background.draw(ctx, W, H, frame.backdrop, scale);

  if (frame.staffRect) drawStaff(ctx, params.notation, now, frame.staffRect, frame.staffOptions);

  if (area && inst) {
    if (frame.lanesOptions) renderers.lanes.draw(ctx, params.doc.instrument, plan.presses, now, area, layout.full, frame.lanesOptions, scale);
    const states = frame.states.fill(plan, now, highlightWindow, frame.hidden, frame.duplicateModes);
    if (frame.zoomed) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(area.x, area.y, area.w, area.h);
      ctx.clip();
      renderers.instrument.draw(ctx, params.doc.instrument, states, frame.zoomed, frame.zoomedOptions, scale, transform);
      ctx.restore();
    } else if (frame.strips) {
      // The instrument at rest is in the background picture but where the lanes' bars
      // pass under it: there it goes over them again.
      if (frame.strips.length > 0) {
        ctx.save();
        ctx.beginPath();
        for (const r of frame.strips) ctx.rect(r.x, r.y, r.w, r.h);
        ctx.clip();
        renderers.instrument.drawAtRest(ctx, params.doc.instrument, area, frame.instrumentOptions, scale);
        ctx.restore();
      }
      renderers.instrument.highlights(ctx, params.doc.instrument, states, area, frame.instrumentOptions, scale, transform);
    } else {
      renderers.instrument.draw(ctx, params.doc.instrument, states, area, frame.instrumentOptions, scale, transform);
    }
  }

}

/** What composeStage works out from everything but the time; the same frame after frame. */
interface StagePlan {
  inputs: StageInputs;
  layout: StageLayout;
  backdrop: StageBackdrop | undefined;
  staffRect: Rect | null;
  staffOptions: { hidden: Readonly<Record<Hand, boolean>>; ground: boolean };
  hidden: Readonly<Record<Hand, boolean>>;
  lanesOptions: LanesDrawOptions | null;
  duplicateModes: DuplicateModes | null;
  instrumentOptions: InstrumentDrawOptions;
  zoomed: Rect | null;
  zoomedOptions: InstrumentDrawOptions;
  /**
   * When the instrument at rest is in the background picture: where it must be drawn
   * again in each frame, over the lanes' bars (whole device pixels). Null when it is not.
   */
  strips: Rect[] | null;
  /** The states of the frame drawn last, filled afresh for each. */
  states: ButtonStatesScratch;
}

interface StageInputs {
  W: number;
  H: number;
  scale: number;
  exact: boolean;
  leftMode: string;
  instrument: StageParams['doc']['instrument'];
  plan: StageParams['plan'];
  maxPress: number;
  notation: EngravingModel | null;
  compact: boolean;
  link: boolean;
  look: StageLook;
}

// Per set of renderers: the screen and the video frames each keep their own.
const stagePlans = new WeakMap<StageRenderers, StagePlan>();

const sameLook = (a: StageLook, b: StageLook): boolean =>
  a.view === b.view && a.labels === b.labels && a.octaves === b.octaves && a.names === b.names && a.chords === b.chords &&
  a.chordNotes === b.chordNotes && a.hidden.R === b.hidden.R && a.hidden.L === b.hidden.L && a.lanes === b.lanes &&
  a.duplicates === b.duplicates && a.staff === b.staff &&
  (a.caption === b.caption || (!!a.caption && !!b.caption && a.caption.title === b.caption.title && a.caption.site === b.caption.site)) &&
  (a.zoom === b.zoom || (!!a.zoom && !!b.zoom && a.zoom.x === b.zoom.x && a.zoom.y === b.zoom.y && a.zoom.w === b.zoom.w));

function sameInputs(i: StageInputs, W: number, H: number, leftMode: string, p: StageParams, scale: number, exact: boolean): boolean {
  return i.W === W && i.H === H && i.scale === scale && i.exact === exact && i.leftMode === leftMode && i.instrument === p.doc.instrument &&
    i.plan === p.plan && i.maxPress === p.plan.maxPress && i.notation === p.notation && i.compact === p.compact &&
    i.link === p.link && sameLook(i.look, p.look);
}

/** A rectangle grown to whole device pixels and kept inside the canvas. */
function devicePixels(r: Rect, scale: number, W: number, H: number): Rect {
  const x0 = Math.max(0, Math.floor(r.x * scale) / scale);
  const y0 = Math.max(0, Math.floor(r.y * scale) / scale);
  const x1 = Math.min(W, Math.ceil((r.x + r.w) * scale) / scale);
  const y1 = Math.min(H, Math.ceil((r.y + r.h) * scale) / scale);
  return { x: x0, y: y0, w: Math.max(0, x1 - x0), h: Math.max(0, y1 - y0) };
}

function stagePlan(
  renderers: StageRenderers, W: number, H: number, leftMode: string, params: StageParams, scale: number, exact: boolean,
): StagePlan {
  const held = stagePlans.get(renderers);
  if (held && sameInputs(held.inputs, W, H, leftMode, params, scale, exact)) return held;
  const look: StageLook = {
    ...params.look,
    hidden: Object.freeze({ R: params.look.hidden.R, L: params.look.hidden.L }),
    caption: params.look.caption ? { ...params.look.caption } : null,
    zoom: params.look.zoom ? { ...params.look.zoom } : null,
  };
  const { plan } = params;
  const inputs: StageInputs = {
    W, H, scale, exact, leftMode, instrument: params.doc.instrument, plan, maxPress: plan.maxPress, notation: params.notation,
    compact: params.compact, link: params.link, look,
  };
  const p: StageParams = { ...params, look };
  const instrument = inputs.instrument;
  const defaultLeft = firstModeId(instrument.leftHand?.modes);
  const layout = stageLayout(W, H, p);
  const { area, inst, full } = layout;
  // What never moves lives in the background picture: the lanes' tint under the bars, the
  // staff strip's shade and lines under its notes, and the caption and watermark bands,
  // which nothing drawn later reaches (lanes and staff keep to their rectangles, the boards
  // lie inside the area, and what a lit button draws around it stays within a few pixels
  // of its board, well inside the margin).
  const lanesShown = Boolean(look.lanes && area && inst);
  const zoomed = area && inst && look.zoom ? zoomedArea(area, inst, look.zoom) : null;
  const staffRect = layout.staffH > 0 ? { x: 0, y: H - layout.bottom - layout.staffH, w: W, h: layout.staffH } : null;
  const groundKept = staffRect !== null && params.notation !== null;
  const caption = look.caption;
  const bands = caption !== null || params.link;
  const parts: string[] = [];
  if (lanesShown && area) parts.push(`lanes|${objectId(instrument)}|${rectKey(area)}|${rectKey(full)}|${look.view}|${look.hidden.R}|${look.hidden.L}`);
  if (groundKept && staffRect && params.notation) parts.push(`staff|${objectId(params.notation)}|${rectKey(staffRect)}`);
  if (bands) parts.push(`bands|${JSON.stringify(caption ? [caption.title, caption.site] : null)}|${params.compact}|${params.link}`);
  const options = { view: look.view, labels: look.labels, octaves: look.octaves, names: look.names, chords: look.chords, leftMode };
  // Drawn into the background picture only where that picture lands pixel for pixel, so
  // that the instrument stays as sharp as when it is drawn in every frame.
  const strips =
    exact && area && inst && !zoomed
      ? (lanesShown ? renderers.lanes.barRects(instrument, area, full, { view: look.view, hidden: look.hidden }) : [])
          .map((r) => devicePixels(r, scale, W, H))
          .filter((r) => r.w > 0 && r.h > 0)
      : null;
  if (strips && area) {
    parts.push(
      `rest|${objectId(instrument)}|${rectKey(area)}|${look.view}|${look.labels}|${look.octaves}|${look.names}|${look.chords}|` +
        `${JSON.stringify(leftMode)}|${strips.map(rectKey).join(',')}`,
    );
  }
  const compact = params.compact;
  const link = params.link;
  const notation = params.notation;
  const backdrop: StageBackdrop | undefined =
    parts.length > 0
      ? {
          key: parts.join('#'),
          paint: (bctx) => {
            if (lanesShown && area) renderers.lanes.drawBackdrop(bctx, instrument, area, full, { view: look.view, hidden: look.hidden });
            if (groundKept && staffRect) drawStaffGround(bctx, notation, staffRect);
            if (bands && caption) drawCaptionBand(bctx, W, compact, caption);
            if (bands && link) drawWatermark(bctx, W, H, compact);
            if (strips && area) {
              bctx.save();
              bctx.beginPath();
              bctx.rect(0, 0, W, H);
              for (const r of strips) bctx.rect(r.x, r.y, r.w, r.h);
              bctx.clip('evenodd');
              renderers.instrument.drawAtRest(bctx, instrument, area, options, scale);
              bctx.restore();
            }
          },
        }
      : undefined;
  const made: StagePlan = {
    inputs,
    layout,
    backdrop,
    staffRect,
    staffOptions: { hidden: look.hidden, ground: !groundKept },
    hidden: look.hidden,
    lanesOptions: lanesShown
      ? {
          backdrop: false,
          view: look.view,
          labels: look.labels,
          octaves: look.octaves,
          names: look.names,
          chords: look.chords,
          hidden: look.hidden,
          window: lanesWindow,
          maxPress: plan.maxPress,
          leftModeAt: (t) => leftModeAtTime(plan, t, defaultLeft),
        }
      : null,
    duplicateModes: look.duplicates ? { R: firstModeId(instrument.rightHand?.modes), L: leftMode } : null,
    instrumentOptions: options,
    zoomed,
    zoomedOptions: area ? { ...options, clip: area } : options,
    strips,
    states: held?.states ?? new ButtonStatesScratch(),
  };
  stagePlans.set(renderers, made);
  return made;
}
