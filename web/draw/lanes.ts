// The notes ahead: one lane per shown hand from its board to the stage edge,
// with a bar per press of the next seconds travelling towards the board.
import type { Button, Hand, HandBoard, Instrument } from '../format';
import { soundOf } from '../instrument';
import type { Press } from '../plan';
import { deviceScale, drawGuarded, roundedRectPath, sameRect, textWidth, type Rect } from './canvas';
import { boardFlip, emptyBoard, layoutBoard, layoutInstrument, type BoardLayout, type View } from './geometry';
import { fingerShown } from './highlights';
import { buttonLabel, type LabelStyle } from './labels';
import { laneColours } from './palette';

export interface LanesDrawOptions {
  view: View | string;
  labels: LabelStyle | string;
  octaves?: string;
  names?: string;
  chords?: string;
  hidden: Readonly<Record<Hand, boolean>>;
  /** Seconds of music a lane shows. */
  window: number;
  /** The plan's longest press, in seconds. */
  maxPress: number;
  /** The left-hand mode in force at a time. */
  leftModeAt: (t: number) => string;
  /**
   * False leaves out the lanes' tint and edge lines, which do not change
   * from frame to frame: the caller keeps them in a cached picture drawn
   * with `drawBackdrop`, under the bars.
   */
  backdrop?: boolean;
}

export type LanesBackdropOptions = Pick<LanesDrawOptions, 'view' | 'hidden'>;

/** One hand's lane: from the inner end e at the board to the outer end o at the stage edge. */
interface Lane {
  hand: Hand;
  board: HandBoard;
  layout: BoardLayout;
  box: Rect;
  goingLeft: boolean;
  e: number;
  o: number;
  length: number;
  /** Bar height and the font of the bars' labels. */
  bh: number;
  font: string;
}

type LanePress = Pick<Press, 'hand' | 'button' | 'finger' | 'fingerHidden' | 'start' | 'end'>;

/** Index of the first press starting at or after t; the list's length when none. */
export function firstPressFrom(presses: readonly Pick<Press, 'start'>[], t: number): number {
  let lo = 0;
  let hi = presses.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (presses[mid].start < t) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The tint fades from 0.1 to 0 in steps of 1/320 alpha, each under one colour
// level: plain fills cost a fraction of a gradient fill over this many pixels.
const tintSteps = 32;

function laneStyles(c: string) {
  return {
    tint: Array.from({ length: tintSteps }, (_, k) => `rgba(${c}, ${+(0.1 * (1 - (k + 0.5) / tintSteps)).toFixed(5)})`),
    edge: `rgba(${c}, 0.55)`,
    sounding: `rgba(${c}, 0.95)`,
    coming: `rgba(${c}, 0.7)`,
  };
}

const colours = {
  R: laneStyles(laneColours.R),
  L: laneStyles(laneColours.L),
};

const hands: readonly Hand[] = ['R', 'L'];


// Boards do not change once read; their id index is made once per board.
const indexes = new WeakMap<HandBoard, Map<string, Button>>();

function buttonIndex(board: HandBoard): Map<string, Button> {
  let index = indexes.get(board);
  if (!index) {
    index = new Map();
    for (const b of Array.isArray(board.buttons) ? board.buttons : []) if (!index.has(b.id)) index.set(b.id, b);
    indexes.set(board, index);
  }
  return index;
}


// The lanes of the last inputs: the same every frame while stage and look stay.
interface LanesMemo {
  instrument: Instrument;
  area: Rect;
  full: Rect;
  view: string;
  hiddenR: boolean;
  hiddenL: boolean;
  lanes: readonly Lane[];
}


function keptLanes(memo: LanesMemo | undefined, instrument: Instrument, area: Rect, full: Rect, options: LanesBackdropOptions): LanesMemo {
  const view = options.view === 'player' ? 'player' : 'front';
  const hiddenR = !!options.hidden?.R;
  const hiddenL = !!options.hidden?.L;
  if (memo && memo.instrument === instrument && memo.view === view && memo.hiddenR === hiddenR && memo.hiddenL === hiddenL &&
    sameRect(memo.area, area) && sameRect(memo.full, full)) return memo;
  const a = { ...area };
  const f = { ...full };
  return { instrument, area: a, full: f, view, hiddenR, hiddenL, lanes: lanesOf(instrument, a, f, options) };
}

function lanesOf(instrument: Instrument, area: Rect, full: Rect, options: LanesBackdropOptions): Lane[] {
  const view = options.view === 'player' ? 'player' : 'front';
  const right = instrument.rightHand ?? emptyBoard;
  const left = instrument.leftHand ?? emptyBoard;
  const layout = layoutInstrument(right, left, area, view);
  const mid = area.x + area.w / 2;
  const lanes: Lane[] = [];
  for (const hand of hands) {
    if (options.hidden?.[hand]) continue;
    const board = hand === 'R' ? right : left;
    const bl = layoutBoard(board, hand === 'R' ? layout.right : layout.left, boardFlip(hand, view));
    const box = hand === 'R' ? layout.trebleCase : layout.bassCase;
    const goingLeft = box.x + box.w / 2 < mid;
    const e = goingLeft ? bl.board.x : bl.board.x + bl.board.w;
    const o = goingLeft ? full.x : full.x + full.w;
    const length = Math.abs(e - o);
    if (!(length >= 24) || !Number.isFinite(length)) continue;
    const bh = Math.max(4, 0.62 * bl.unit);
    const font = `600 ${Math.max(9, Math.min(13, 0.72 * bh))}px system-ui, sans-serif`;
    lanes.push({ hand, board, layout: bl, box, goingLeft, e, o, length, bh, font });
  }
  return lanes;
}

/** The tint fading out from the board and the edge line beside it. */
function paintBackdrop(ctx: CanvasRenderingContext2D, lane: Lane, scale: number): void {
  const { e, o, box, length, goingLeft } = lane;
  const dir = goingLeft ? -1 : 1;
  const style = colours[lane.hand];
  // Steps meet on whole device pixels, so no seam shows between them.
  const step = length / tintSteps;
  let from = e;
  for (let s = 0; s < tintSteps; s++) {
    const to = s === tintSteps - 1 ? o : Math.round((e + dir * (s + 1) * step) * scale) / scale;
    ctx.fillStyle = style.tint[s];
    ctx.fillRect(Math.min(from, to), box.y, Math.abs(to - from), box.h);
    from = to;
  }
  ctx.fillStyle = style.edge;
  ctx.fillRect(goingLeft ? e - 2 : e, box.y, 2, box.h);
}

export class LanesRenderer {
  private memo: LanesMemo | undefined;

  /**
   * Only the part of the lanes that stays the same from frame to frame: the
   * tint and the edge line of each shown hand. Blending the tint over the
   * lanes' whole height costs more than the rest of the lanes together, so a
   * caller that keeps the stage background as a picture can keep this in it
   * and draw the lanes with `backdrop: false`.
   */
  drawBackdrop(ctx: CanvasRenderingContext2D, instrument: Instrument, area: Rect, full: Rect, options: LanesBackdropOptions): void {
    if (!instrument) return;
    drawGuarded(ctx, 'lanes backdrop', () => {
      const scale = deviceScale(ctx);
      for (const lane of lanesOf(instrument, area, full, options)) paintBackdrop(ctx, lane, scale);
    });
  }

  /** The rectangles that the bars of each shown lane are clipped to. */
  barRects(instrument: Instrument, area: Rect, full: Rect, options: LanesBackdropOptions): Rect[] {
    if (!instrument) return [];
    this.memo = keptLanes(this.memo, instrument, area, full, options);
    return this.memo.lanes.map((l) => ({ x: Math.min(l.e, l.o), y: full.y, w: l.length, h: full.h }));
  }

  draw(
    ctx: CanvasRenderingContext2D,
    instrument: Instrument,
    presses: readonly LanePress[],
    now: number,
    area: Rect,
    full: Rect,
    options: LanesDrawOptions,
    scale: number = deviceScale(ctx),
  ): void {
    const window = options.window;
    if (!instrument || !(window > 0) || !Number.isFinite(window) || !Number.isFinite(now)) return;
    drawGuarded(ctx, 'lanes', () => {
      const right = instrument.rightHand ?? emptyBoard;
      const rightMode = Array.isArray(right.modes) && right.modes[0] ? right.modes[0].id : '';
      this.memo = keptLanes(this.memo, instrument, area, full, options);
      for (const lane of this.memo.lanes) {
        if (options.backdrop !== false) paintBackdrop(ctx, lane, scale);
        paintBars(ctx, lane, presses ?? [], now, full, options, rightMode);
      }
    });
  }
}

/** A press's text in its bar: its finger or its button's name, by the label style. */
function pressLabel(p: LanePress, lane: Lane, options: LanesDrawOptions, rightMode: string): string {
  if (options.labels === 'finger') return fingerShown(p) ? String(p.finger) : '';
  if (options.labels === 'note') {
    const mode = lane.hand === 'L' ? options.leftModeAt(p.start) : rightMode;
    return buttonLabel(soundOf(lane.board, mode, p.button), options.octaves, options.names, options.chords);
  }
  return '';
}

const point = { cx: 0, cy: 0 };

/** The bars of one lane's presses within the window, each with its label where it fits. */
function paintBars(
  ctx: CanvasRenderingContext2D,
  laneOf: Lane,
  presses: readonly LanePress[],
  now: number,
  full: Rect,
  options: LanesDrawOptions,
  rightMode: string,
): void {
  const window = options.window;
  const maxPress = Number.isFinite(options.maxPress) && options.maxPress > 0 ? options.maxPress : 0;
  const { hand, board, layout: bl, goingLeft, e, o, length, bh, font } = laneOf;
  const dir = goingLeft ? -1 : 1;
  const k = length / window;
  const lane = colours[hand];
  const x0 = Math.min(e, o);

  ctx.save();
  ctx.beginPath();
  ctx.rect(x0, full.y, length, full.h);
  ctx.clip();
  ctx.font = font;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';

  const buttons = buttonIndex(board);
  const last = now + window;
  for (let i = firstPressFrom(presses, now - maxPress); i < presses.length; i++) {
    const p = presses[i];
    if (!(p.start <= last)) break;
    if (p.hand !== hand || !(p.end > now)) continue;
    const button = buttons.get(p.button);
    if (!button || !Number.isFinite(button.x) || !Number.isFinite(button.y)) continue;
    bl.projectInto(button, point);
    const cy = point.cy;
    const near = e + dir * Math.max(0, p.start - now) * k;
    const far = e + dir * Math.min(window, p.end - now) * k;
    const x = Math.min(near, far);
    // A pixel's gap between bars that follow each other.
    const len = Math.max(3, Math.abs(far - near) - 1);
    roundedRectPath(ctx, x, cy - bh / 2, len, bh, Math.min(bh / 2, 5));
    ctx.fillStyle = p.start <= now ? lane.sounding : lane.coming;
    ctx.fill();

    const text = pressLabel(p, laneOf, options, rightMode);
    if (!text) continue;
    const w = textWidth(ctx, font, text);
    if (len < w + 6) continue;
    ctx.fillStyle = '#fff';
    ctx.fillText(text, goingLeft ? x + len - w / 2 - 4 : x + w / 2 + 4, cy + 0.5);
  }
  ctx.restore();
}
