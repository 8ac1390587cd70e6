// Where boards, buttons, keys and cases sit. Everything that is drawn over a
// button (its picture, lane and highlight) is placed through these functions,
// so all of them meet at the same point.

import type { Button, HandBoard, Hand } from '../format';
import type { Rect } from './canvas';

export type View = 'front' | 'player';

/** Stands in for a hand the instrument does not have: nothing to place or draw. */
export const emptyBoard: HandBoard = { kind: 'chromatic', fingers: [], buttons: [], modes: [] };

/** A button with a position: one with a coordinate that is not a number is left out. */
export const placeable = (b: { x: number; y: number }): boolean => Number.isFinite(b.x) && Number.isFinite(b.y);

export interface Flip {
  x: boolean;
  y: boolean;
}

export interface BoardSize {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
  /** Board units, frame included. */
  width: number;
  height: number;
}

export interface BoardLayout {
  unit: number;
  board: Rect;
  left: number;
  top: number;
  width: number;
  project(button: Pick<Button, 'x' | 'y'>): { cx: number; cy: number };
  /** project() into a caller's object, for loops over many buttons each frame. */
  projectInto(button: Pick<Button, 'x' | 'y'>, out: { cx: number; cy: number }): void;
}

export interface InstrumentLayout {
  unit: number;
  trebleCase: Rect;
  right: Rect;
  bellows: Rect;
  bassCase: Rect;
  left: Rect;
}

export interface KeyRect extends Rect {
  /** x of the key's playing end. */
  front: number;
}

const frame = 1.4;

export function boardSize(board: Pick<HandBoard, 'buttons' | 'kind'>): BoardSize {
  let minX = Infinity;
  let maxX = -Infinity;
  let minY = Infinity;
  let maxY = -Infinity;
  for (const b of board.buttons ?? []) {
    // A button without a usable position cannot be placed and must not stretch the board.
    if (!Number.isFinite(b.x) || !Number.isFinite(b.y)) continue;
    if (b.x < minX) minX = b.x;
    if (b.x > maxX) maxX = b.x;
    if (b.y < minY) minY = b.y;
    if (b.y > maxY) maxY = b.y;
  }
  if (minX > maxX) {
    minX = maxX = minY = maxY = 0;
  }
  const width = (board.kind === 'piano' ? 5 : maxX - minX + 1) + frame;
  const height = maxY - minY + 1 + frame;
  return { minX, maxX, minY, maxY, width, height };
}

// Layouts are asked for every frame with the same few inputs (boards do not
// change once read): the last few results are kept and handed out frozen.
const keptLayouts = 6;

interface BoardEntry {
  board: object;
  x: number;
  y: number;
  w: number;
  h: number;
  fx: boolean;
  fy: boolean;
  layout: BoardLayout;
}
const boardLayouts: BoardEntry[] = [];

export function layoutBoard(board: Pick<HandBoard, 'buttons' | 'kind'>, rect: Rect, flip: Flip): BoardLayout {
  const { x, y, w, h } = rect;
  const fx = flip.x;
  const fy = flip.y;
  for (const e of boardLayouts) {
    if (e.board === board && e.x === x && e.y === y && e.w === w && e.h === h && e.fx === fx && e.fy === fy) return e.layout;
  }
  const layout = computeBoardLayout(board, rect, { x: fx, y: fy });
  if (boardLayouts.length >= keptLayouts) boardLayouts.shift();
  boardLayouts.push({ board, x, y, w, h, fx, fy, layout });
  return layout;
}

function computeBoardLayout(board: Pick<HandBoard, 'buttons' | 'kind'>, rect: Rect, flip: Flip): BoardLayout {
  const s = boardSize(board);
  const unit = Math.min(rect.w / s.width, rect.h / s.height);
  const w = s.width * unit;
  const h = s.height * unit;
  const plate = { x: rect.x + (rect.w - w) / 2, y: rect.y + (rect.h - h) / 2, w, h };
  const left = plate.x + 0.7 * unit;
  const top = plate.y + 0.7 * unit;
  const layout: BoardLayout = {
    unit,
    board: Object.freeze(plate),
    left,
    top,
    width: (s.width - frame) * unit,
    project(button) {
      const out = { cx: 0, cy: 0 };
      layout.projectInto(button, out);
      return out;
    },
    projectInto(button, out) {
      const u = flip.x ? s.maxX - button.x : button.x - s.minX;
      const v = flip.y ? s.maxY - button.y : button.y - s.minY;
      out.cx = left + (u + 0.5) * unit;
      out.cy = top + (v + 0.5) * unit;
    },
  };
  return Object.freeze(layout);
}

const flips: Record<View, Record<Hand, Flip>> = {
  front: { R: { x: true, y: false }, L: { x: false, y: false } },
  player: { R: { x: false, y: true }, L: { x: true, y: true } },
};

/** How a hand's board is mirrored in a view; any view other than "player" is the front view. */
export function boardFlip(hand: Hand, view: View | string): Flip {
  const f = (view === 'player' ? flips.player : flips.front)[hand === 'L' ? 'L' : 'R'];
  return { x: f.x, y: f.y };
}

/** A piano key as a bar across the board's inner width; black keys lie flush with the back edge. */
export function keyRect(layout: BoardLayout, key: Pick<Button, 'shape'>, cy: number, flip: Flip): KeyRect {
  const black = key.shape === 'black';
  const w = black ? 0.62 * layout.width : layout.width;
  const h = black ? 0.62 * layout.unit : layout.unit;
  const y = cy - h / 2;
  if (flip.x) {
    const x = layout.left + layout.width - w;
    return { x, y, w, h, front: x };
  }
  return { x: layout.left, y, w, h, front: layout.left + w };
}

/** The rectangle turned by 180 degrees about the area's centre. */
export function mirrorRect(rect: Rect, area: Rect): Rect {
  return { x: 2 * area.x + area.w - rect.x - rect.w, y: 2 * area.y + area.h - rect.y - rect.h, w: rect.w, h: rect.h };
}

interface InstrumentEntry {
  right: object;
  left: object;
  x: number;
  y: number;
  w: number;
  h: number;
  player: boolean;
  layout: InstrumentLayout;
}
const instrumentLayouts: InstrumentEntry[] = [];

/** Treble case, bellows and bass case side by side, centred in the area. */
export function layoutInstrument(
  rightBoard: Pick<HandBoard, 'buttons' | 'kind'>,
  leftBoard: Pick<HandBoard, 'buttons' | 'kind'>,
  area: Rect,
  view: View | string,
): InstrumentLayout {
  const { x, y, w, h } = area;
  const player = view === 'player';
  for (const e of instrumentLayouts) {
    if (e.right === rightBoard && e.left === leftBoard && e.x === x && e.y === y && e.w === w && e.h === h && e.player === player) {
      return e.layout;
    }
  }
  const l = computeInstrumentLayout(rightBoard, leftBoard, { x, y, w, h }, player);
  const layout: InstrumentLayout = Object.freeze({
    unit: l.unit,
    trebleCase: Object.freeze(l.trebleCase),
    right: Object.freeze(l.right),
    bellows: Object.freeze(l.bellows),
    bassCase: Object.freeze(l.bassCase),
    left: Object.freeze(l.left),
  });
  if (instrumentLayouts.length >= keptLayouts) instrumentLayouts.shift();
  instrumentLayouts.push({ right: rightBoard, left: leftBoard, x, y, w, h, player, layout });
  return layout;
}

function computeInstrumentLayout(
  rightBoard: Pick<HandBoard, 'buttons' | 'kind'>,
  leftBoard: Pick<HandBoard, 'buttons' | 'kind'>,
  area: Rect,
  player: boolean,
): InstrumentLayout {
  const R = boardSize(rightBoard);
  const L = boardSize(leftBoard);
  const totalW = 0.5 + R.width + 0.5 + 6.5 + 0.5 + L.width + 0.5;
  const totalH = Math.max(R.height, L.height) + 1.2;
  const unit = Math.min(area.w / totalW, area.h / totalH);
  const x0 = area.x + (area.w - totalW * unit) / 2;
  const y0 = area.y + (area.h - totalH * unit) / 2;
  const H = totalH * unit;
  const trebleCase = { x: x0, y: y0, w: (R.width + 1) * unit, h: H };
  const right = { x: x0 + 0.5 * unit, y: y0 + (H - R.height * unit) / 2, w: R.width * unit, h: R.height * unit };
  const bellows = { x: trebleCase.x + trebleCase.w, y: y0 + 0.35 * unit, w: 6.5 * unit, h: H - 0.7 * unit };
  const bassCase = { x: bellows.x + bellows.w, y: y0, w: (L.width + 1) * unit, h: H };
  const left = { x: bassCase.x + 0.5 * unit, y: y0 + (H - L.height * unit) / 2, w: L.width * unit, h: L.height * unit };
  if (!player) return { unit, trebleCase, right, bellows, bassCase, left };
  return {
    unit,
    trebleCase: mirrorRect(trebleCase, area),
    right: mirrorRect(right, area),
    bellows: mirrorRect(bellows, area),
    bassCase: mirrorRect(bassCase, area),
    left: mirrorRect(left, area),
  };
}
