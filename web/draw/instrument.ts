// The whole accordion on the stage. The body and each board are cached
// pictures (see layers.ts); a frame copies them and draws only the highlights.

import type { HandBoard, Instrument } from '../format';
import type { HighlightState } from '../plan';
import { deviceScale, drawGuarded, intersectRects, rectKey, sameRect } from './canvas';
import type { Rect } from './canvas';
import { drawBody } from './body';
import { drawBoardPicture } from './buttons';
import type { BoardOptions, PixelTransform } from './buttons';
import { boardFlip, emptyBoard, layoutBoard, layoutInstrument } from './geometry';
import type { BoardLayout, Flip, InstrumentLayout, View } from './geometry';
import { GlowSprites } from './glow';
import { drawHighlights } from './highlights';
import type { LabelStyle } from './labels';
import type { HandStates } from './highlights';
import { LayerCache, copyLayer } from './layers';
import type { CanvasFactory } from './layers';
import { InstrumentPalette } from './palette';
import type { InstrumentPaletteRecord } from './palette';

export interface InstrumentDrawOptions {
  view: View | string;
  labels: LabelStyle | string;
  octaves?: string;
  names?: string;
  chords?: string;
  /** Id of the left-hand mode in force. */
  leftMode: string;
  /** The visible part of the stage when zoomed. */
  clip?: Rect;
  palette?: InstrumentPaletteRecord;
}

const emptyStates: HandStates = new Map();


/**
 * The part of the visible rectangle that the body paints: cases and bellows
 * with the cases' shadow (blur 1.6 units, 0.5 unit down), which has faded out
 * well within 3 units. The lanes take the rest of the area; copying it empty
 * every frame would cost as much as copying the instrument.
 */
function bodyExtent(right: HandBoard, left: HandBoard, area: Rect, view: View, visible: Rect): Rect | undefined {
  const l = layoutInstrument(right, left, area, view);
  const m = 3 * l.unit;
  const parts = [l.trebleCase, l.bellows, l.bassCase];
  const x0 = Math.min(...parts.map((r) => r.x)) - m;
  const y0 = Math.min(...parts.map((r) => r.y)) - m;
  const x1 = Math.max(...parts.map((r) => r.x + r.w)) + m;
  const y1 = Math.max(...parts.map((r) => r.y + r.h)) + m;
  if (![x0, y0, x1, y1].every(Number.isFinite)) return visible;
  return intersectRects(visible, { x: x0, y: y0, w: x1 - x0, h: y1 - y0 });
}

const opaqueColour = (c: unknown): boolean => typeof c === 'string' && /^#[0-9a-f]{6}$/i.test(c);

/**
 * The part of a board's picture that is opaque for certain: the plate
 * between its rounded ends, which every board picture paints first in solid
 * colours. Nothing when the plate cannot be drawn.
 */
function solidPlate(board: HandBoard, rect: Rect, flip: Flip, palette: InstrumentPaletteRecord, clip?: Rect): Rect | undefined {
  if (!palette.board.every(opaqueColour)) return undefined;
  const { board: p, unit } = layoutBoard(board, rect, flip);
  if (!(unit > 0) || ![p.x, p.y, p.w, p.h].every(Number.isFinite)) return undefined;
  const solid = intersectRects(rect, { x: p.x, y: p.y + 0.4 * unit, w: p.w, h: p.h - 0.8 * unit });
  return solid && clip ? intersectRects(solid, clip) : solid;
}

export class InstrumentRenderer {
  /** Per instrument: bellows and cases. */
  readonly bodyLayer: LayerCache<Instrument>;
  /** Per hand board: plate, buttons or keys, markers, names. */
  readonly boardLayer: LayerCache<HandBoard>;
  /** Halos of lit buttons; the buttons themselves are drawn every frame. */
  readonly glow: GlowSprites;

  constructor(options: { createCanvas?: CanvasFactory } = {}) {
    this.bodyLayer = new LayerCache<Instrument>(options.createCanvas);
    this.boardLayer = new LayerCache<HandBoard>(options.createCanvas);
    this.glow = new GlowSprites(options.createCanvas);
  }

  draw(
    ctx: CanvasRenderingContext2D,
    instrument: Instrument,
    states: HighlightState | null | undefined,
    area: Rect,
    options: InstrumentDrawOptions,
    scale: number = deviceScale(ctx),
    transform?: PixelTransform,
  ): void {
    if (!instrument) return;
    const plan = this.framePlan(instrument, area, options, scale);
    if (!plan) return;
    drawGuarded(ctx, 'instrument', () => {
      const body = plan.painted && this.bodyLayer.get(instrument, plan.bodyKey, plan.painted, scale, plan.paintBody, plan.plates);
      if (body) copyLayer(ctx, body);
      // A body with its plates left out needs the boards drawn, cached or not.
      const direct = body?.tiles !== undefined;
      this.drawBoard(ctx, plan.right, states?.R ?? emptyStates, plan.layout.right, plan.rightOptions, scale, direct, transform);
      this.drawBoard(ctx, plan.left, states?.L ?? emptyStates, plan.layout.left, plan.leftOptions, scale, direct, transform);
    });
  }

  /**
   * The instrument as it stands with nothing pressed: body and boards. With
   * `highlights` after it, the same pixels as `draw`, as a board's lit buttons never
   * reach the other board.
   */
  drawAtRest(
    ctx: CanvasRenderingContext2D,
    instrument: Instrument,
    area: Rect,
    options: InstrumentDrawOptions,
    scale: number = deviceScale(ctx),
  ): void {
    this.draw(ctx, instrument, null, area, options, scale);
  }

  /** Only what the states add over the instrument at rest. */
  highlights(
    ctx: CanvasRenderingContext2D,
    instrument: Instrument,
    states: HighlightState | null | undefined,
    area: Rect,
    options: InstrumentDrawOptions,
    scale: number = deviceScale(ctx),
    transform?: PixelTransform,
  ): void {
    if (!instrument || !states) return;
    const plan = this.framePlan(instrument, area, options, scale);
    if (!plan) return;
    drawGuarded(ctx, 'instrument', () => {
      this.drawBoardHighlights(ctx, plan.right, states.R, plan.layout.right, plan.rightOptions, scale, transform);
      this.drawBoardHighlights(ctx, plan.left, states.L, plan.layout.left, plan.leftOptions, scale, transform);
    });
  }

  private drawBoardHighlights(
    ctx: CanvasRenderingContext2D,
    board: HandBoard,
    states: HandStates | undefined,
    rect: Rect,
    options: BoardOptions,
    scale: number,
    transform?: PixelTransform,
  ): void {
    if (!states || states.size === 0) return;
    const plan = this.boardPlan(board, rect, options, scale);
    if (!plan) return;
    // Piano keys are put back from the board's picture before they are lit.
    const layer = this.boardLayer.get(board, plan.key, plan.visible, scale, plan.paint);
    drawHighlights(ctx, board, states, plan.layout, plan.highlightOptions, layer, scale, transform);
  }

  // What a frame needs besides the states; the same from frame to frame while
  // the inputs stay, so it is kept for the last inputs.
  private lastPlan: { inputs: PlanInputs; plan: FramePlan | undefined } | undefined;

  private framePlan(instrument: Instrument, area: Rect, options: InstrumentDrawOptions, scale: number): FramePlan | undefined {
    const palette = options.palette ?? InstrumentPalette;
    const last = this.lastPlan;
    if (last && samePlanInputs(last.inputs, instrument, area, options, palette, scale)) return last.plan;
    const inputs: PlanInputs = {
      instrument, area: { ...area }, clip: options.clip ? { ...options.clip } : undefined, scale, palette,
      view: options.view, labels: options.labels, octaves: options.octaves, names: options.names, chords: options.chords,
      leftMode: options.leftMode,
    };
    const plan = makeFramePlan(inputs);
    this.lastPlan = { inputs, plan };
    return plan;
  }

  /** One hand: its cached picture, then the highlights of its states. */
  drawBoard(
    ctx: CanvasRenderingContext2D,
    board: HandBoard,
    states: HandStates,
    rect: Rect,
    options: BoardOptions,
    scale: number = deviceScale(ctx),
    direct = false,
    transform?: PixelTransform,
  ): void {
    const plan = this.boardPlan(board, rect, options, scale);
    if (!plan) return;
    const layer = this.boardLayer.get(board, plan.key, plan.visible, scale, plan.paint);
    if (layer) copyLayer(ctx, layer);
    else if (direct) plan.paint(ctx);
    if (!states || states.size === 0) return;
    drawHighlights(ctx, board, states, plan.layout, plan.highlightOptions, layer, scale, transform);
  }

  // Per board, for the last inputs it was drawn with.
  private readonly boardPlans = new WeakMap<HandBoard, BoardPlan>();

  private boardPlan(board: HandBoard, rect: Rect, options: BoardOptions, scale: number): BoardPlan | undefined {
    const held = this.boardPlans.get(board);
    if (held && sameBoardInputs(held, rect, options, scale)) return held;
    const r = { ...rect };
    const o: BoardOptions = { ...options, flip: { ...options.flip }, clip: options.clip ? { ...options.clip } : undefined };
    if (!options.clip) delete o.clip;
    const visible = o.clip ? intersectRects(r, o.clip) : intersectRects(r, r);
    if (!visible) return undefined;
    const key = [rectKey(r), rectKey(visible), scale, o.modeId, o.flip.x, o.flip.y, o.labels, o.octaves, o.names || 'letters', o.chords || 'standard'].join('|');
    const plan: BoardPlan = {
      rect: r, options: o, scale, visible, key,
      paint: (lc) => drawBoardPicture(lc, board, r, o, scale),
      layout: layoutBoard(board, r, o.flip),
      highlightOptions: o.glow ? o : { ...o, glow: this.glow },
    };
    this.boardPlans.set(board, plan);
    return plan;
  }
}

interface PlanInputs {
  instrument: Instrument;
  area: Rect;
  clip: Rect | undefined;
  scale: number;
  palette: InstrumentPaletteRecord;
  view: InstrumentDrawOptions['view'];
  labels: InstrumentDrawOptions['labels'];
  octaves: string | undefined;
  names: string | undefined;
  chords: string | undefined;
  leftMode: string;
}

interface FramePlan {
  right: HandBoard;
  left: HandBoard;
  layout: InstrumentLayout;
  bodyKey: string;
  painted: Rect | undefined;
  plates: Rect[];
  paintBody: (lc: CanvasRenderingContext2D) => void;
  rightOptions: BoardOptions;
  leftOptions: BoardOptions;
}

interface BoardPlan {
  rect: Rect;
  options: BoardOptions;
  scale: number;
  visible: Rect;
  key: string;
  paint: (lc: CanvasRenderingContext2D) => void;
  layout: BoardLayout;
  highlightOptions: BoardOptions;
}

function samePlanInputs(
  i: PlanInputs, instrument: Instrument, area: Rect, o: InstrumentDrawOptions, palette: InstrumentPaletteRecord, scale: number,
): boolean {
  return i.instrument === instrument && sameRect(i.area, area) && sameRect(i.clip, o.clip) && i.scale === scale &&
    i.palette === palette && i.view === o.view && i.labels === o.labels && i.octaves === o.octaves && i.names === o.names &&
    i.chords === o.chords && i.leftMode === o.leftMode;
}

function sameBoardInputs(p: BoardPlan, rect: Rect, o: BoardOptions, scale: number): boolean {
  const q = p.options;
  return sameRect(p.rect, rect) && p.scale === scale && sameRect(q.clip, o.clip) && q.labels === o.labels &&
    q.octaves === o.octaves && q.names === o.names && q.chords === o.chords && q.palette === o.palette &&
    q.modeId === o.modeId && q.flip.x === o.flip.x && q.flip.y === o.flip.y && q.glow === o.glow;
}

function makeFramePlan(i: PlanInputs): FramePlan | undefined {
  const { instrument, area, clip, scale, palette } = i;
  const visible = clip ? intersectRects(area, clip) : intersectRects(area, area);
  if (!visible) return undefined;
  const right = instrument.rightHand ?? emptyBoard;
  const left = instrument.leftHand ?? emptyBoard;
  const view = i.view === 'player' ? 'player' : 'front';
  const layout = layoutInstrument(right, left, area, view);
  const flipR = boardFlip('R', view);
  const flipL = boardFlip('L', view);
  // The board pictures are copied over the body; where their plates are
  // solid the body's pixels would only be overwritten, so they are left out.
  const plates = [solidPlate(right, layout.right, flipR, palette, clip), solidPlate(left, layout.left, flipL, palette, clip)]
    .filter((r): r is Rect => r !== undefined);
  const whole = plates.length === 0 ? '|whole' : '';
  const common = { labels: i.labels, octaves: i.octaves, names: i.names, chords: i.chords, palette, clip };
  const rightMode = Array.isArray(right.modes) && right.modes[0] ? right.modes[0].id : '';
  return {
    right,
    left,
    layout,
    bodyKey: `${rectKey(area)}|${rectKey(visible)}|${scale}|${view}|${instrument.family}${whole}`,
    painted: bodyExtent(right, left, area, view, visible),
    plates,
    paintBody: (lc) => {
      if (view === 'player') {
        const cx = area.x + area.w / 2;
        const cy = area.y + area.h / 2;
        lc.translate(cx, cy);
        lc.rotate(Math.PI);
        lc.translate(-cx, -cy);
      }
      drawBody(lc, layoutInstrument(right, left, area, 'front'), scale);
    },
    rightOptions: { ...common, modeId: rightMode, flip: flipR },
    leftOptions: { ...common, modeId: i.leftMode ?? '', flip: flipL },
  };
}
