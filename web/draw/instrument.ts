// The whole accordion on the stage. The body and each board are cached
// pictures (see layers.ts); a frame copies them and draws only the highlights.

import type { HandBoard, Instrument } from '../format';
import type { HighlightState } from '../plan';
import { deviceScale, drawGuarded, intersectRects, rectKey } from './canvas';
import type { Rect } from './canvas';
import { drawBody } from './body';
import { drawBoardPicture } from './buttons';
import type { BoardOptions } from './buttons';
import { boardFlip, emptyBoard, layoutBoard, layoutInstrument } from './geometry';
import type { Flip, View } from './geometry';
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
  ): void {
    const visible = options.clip ? intersectRects(area, options.clip) : intersectRects(area, area);
    if (!visible || !instrument) return;
    const scale = deviceScale(ctx);
    const right = instrument.rightHand ?? emptyBoard;
    const left = instrument.leftHand ?? emptyBoard;
    const view = options.view === 'player' ? 'player' : 'front';
    drawGuarded(ctx, 'instrument', () => {
      const layout = layoutInstrument(right, left, area, view);
      const palette = options.palette ?? InstrumentPalette;
      const flipR = boardFlip('R', view);
      const flipL = boardFlip('L', view);
      // The board pictures are copied over the body; where their plates are
      // solid the body's pixels would only be overwritten, so they are left out.
      const plates = [solidPlate(right, layout.right, flipR, palette, options.clip), solidPlate(left, layout.left, flipL, palette, options.clip)]
        .filter((r): r is Rect => r !== undefined);
      const whole = plates.length === 0 ? '|whole' : '';
      const bodyKey = `${rectKey(area)}|${rectKey(visible)}|${scale}|${view}|${instrument.family}${whole}`;
      const painted = bodyExtent(right, left, area, view, visible);
      const body = painted && this.bodyLayer.get(instrument, bodyKey, painted, scale, (lc) => {
        if (view === 'player') {
          const cx = area.x + area.w / 2;
          const cy = area.y + area.h / 2;
          lc.translate(cx, cy);
          lc.rotate(Math.PI);
          lc.translate(-cx, -cy);
        }
        drawBody(lc, layoutInstrument(right, left, area, 'front'), scale);
      }, plates);
      if (body) copyLayer(ctx, body);
      // A body with its plates left out needs the boards drawn, cached or not.
      const direct = body?.tiles !== undefined;

      const common = { labels: options.labels, octaves: options.octaves, names: options.names, chords: options.chords, palette, clip: options.clip };
      const rightMode = Array.isArray(right.modes) && right.modes[0] ? right.modes[0].id : '';
      this.drawBoard(ctx, right, states?.R ?? emptyStates, layout.right, { ...common, modeId: rightMode, flip: flipR }, scale, direct);
      this.drawBoard(ctx, left, states?.L ?? emptyStates, layout.left, { ...common, modeId: options.leftMode ?? '', flip: flipL }, scale, direct);
    });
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
  ): void {
    const visible = options.clip ? intersectRects(rect, options.clip) : intersectRects(rect, rect);
    if (!visible) return;
    const key = [
      rectKey(rect), rectKey(visible), scale, options.modeId, options.flip.x, options.flip.y,
      options.labels, options.octaves, options.names || 'letters', options.chords || 'standard',
    ].join('|');
    const layer = this.boardLayer.get(board, key, visible, scale, (lc) => drawBoardPicture(lc, board, rect, options, scale));
    if (layer) copyLayer(ctx, layer);
    else if (direct) drawBoardPicture(ctx, board, rect, options, scale);
    if (!states || states.size === 0) return;
    drawHighlights(ctx, board, states, layoutBoard(board, rect, options.flip), options.glow ? options : { ...options, glow: this.glow }, layer, scale);
  }
}
