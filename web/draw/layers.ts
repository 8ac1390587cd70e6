// Pictures that do not change from frame to frame, kept per object at device
// resolution. Two entries per object are enough to toggle between two states
// (two left-hand modes, zoom on and off) without redrawing either.

import { drawGuarded, type Rect } from './canvas';

export interface LayerCanvas {
  width: number;
  height: number;
  getContext(kind: '2d'): unknown;
}

export type CanvasFactory = (width: number, height: number) => LayerCanvas | null;

interface Entry {
  key: string;
  layer: Layer;
}

export const maxLayersPerObject = 2;
const maxLayerPixels = 64 * 1024 * 1024;

/** An HTML canvas where there is a document, else an offscreen one, else none. */
export const defaultCanvasFactory: CanvasFactory = (width, height) => {
  if (typeof document !== 'undefined' && typeof document.createElement === 'function') {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    return c;
  }
  if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
  return null;
};

export interface LayerTile {
  canvas: LayerCanvas;
  /** Stage position (CSS pixels) of the tile's top left device pixel. */
  x: number;
  y: number;
}

export interface Layer {
  canvas: LayerCanvas;
  /** Stage position (CSS pixels) of the picture's top left device pixel. */
  x: number;
  y: number;
  scale: number;
  /**
   * The picture cut into pieces around the parts that opaque pictures copied
   * after it cover; a frame copies these instead of the whole picture.
   */
  tiles?: LayerTile[];
}

/** A rectangle of whole device pixels: columns x0..x1 - 1, rows y0..y1 - 1. */
export interface PixelRect {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/**
 * The rectangle 0..w by 0..h less the holes, as few rectangles as a sweep
 * across the rows gives: bands between the holes' top and bottom edges, each
 * split by the holes it crosses, and a band joined to the one above when it
 * splits the same way. Every pixel outside the holes is in exactly one piece.
 */
export function piecesAround(w: number, h: number, holes: readonly PixelRect[]): PixelRect[] {
  const inside = holes
    .map((r) => ({ x0: Math.max(0, r.x0), y0: Math.max(0, r.y0), x1: Math.min(w, r.x1), y1: Math.min(h, r.y1) }))
    .filter((r) => r.x1 > r.x0 && r.y1 > r.y0);
  if (!(w > 0) || !(h > 0)) return [];
  const ys = [...new Set([0, h, ...inside.flatMap((r) => [r.y0, r.y1])])].sort((a, b) => a - b);
  const out: PixelRect[] = [];
  let previous: PixelRect[] = [];
  for (let i = 0; i + 1 < ys.length; i++) {
    const y0 = ys[i];
    const y1 = ys[i + 1];
    const crossing = inside.filter((r) => r.y0 <= y0 && r.y1 >= y1).sort((a, b) => a.x0 - b.x0);
    const band: PixelRect[] = [];
    let x = 0;
    for (const r of crossing) {
      if (r.x0 > x) band.push({ x0: x, y0, x1: r.x0, y1 });
      x = Math.max(x, r.x1);
    }
    if (x < w) band.push({ x0: x, y0, x1: w, y1 });
    const same = band.length === previous.length && band.every((p, k) => p.x0 === previous[k].x0 && p.x1 === previous[k].x1);
    if (same) {
      for (const p of previous) p.y1 = y1;
    } else {
      out.push(...band);
      previous = band;
    }
  }
  return out;
}

export class LayerCache<Owner extends object> {
  private readonly lists = new WeakMap<Owner, Entry[]>();
  /** Pictures drawn so far; the cost that the cache saves. */
  builds = 0;

  constructor(private readonly makeCanvas: CanvasFactory = defaultCanvasFactory) {}

  /** Entries held for an object, oldest first (for checks). */
  keysOf(owner: Owner): string[] {
    return (this.lists.get(owner) ?? []).map((e) => e.key);
  }

  /** Pictures held for an object, oldest first (for checks). */
  layersOf(owner: Owner): Layer[] {
    return (this.lists.get(owner) ?? []).map((e) => e.layer);
  }

  /**
   * The picture for the key, drawn by `paint` in stage CSS coordinates when
   * it is not held yet. Undefined when no canvas can be made. `covered` are
   * the parts (stage CSS pixels) that opaque pictures copied after this one
   * always paint over; the picture is then copied in tiles around them, so
   * that those pixels are not copied twice. They must follow from the key.
   */
  get(
    owner: Owner,
    key: string,
    visible: Rect,
    scale: number,
    paint: (ctx: CanvasRenderingContext2D) => void,
    covered: readonly Rect[] = [],
  ): Layer | undefined {
    let list = this.lists.get(owner);
    if (!list) {
      list = [];
      this.lists.set(owner, list);
    }
    for (const e of list) if (e.key === key) return e.layer;

    // The picture starts on a whole device pixel, so that copying it back
    // needs no resampling and stays sharp.
    const x = Math.floor(visible.x * scale) / scale;
    const y = Math.floor(visible.y * scale) / scale;
    const width = Math.max(1, Math.ceil((visible.x + visible.w) * scale - x * scale));
    const height = Math.max(1, Math.ceil((visible.y + visible.h) * scale - y * scale));
    // Beyond any screen or video frame: nothing sensible to draw.
    if (!Number.isFinite(width * height) || width * height > maxLayerPixels) return undefined;
    let canvas: LayerCanvas | null | undefined;
    if (list.length >= maxLayersPerObject) {
      canvas = list.shift()!.layer.canvas;
      // Setting the size also clears the picture and resets the context.
      canvas.width = width;
      canvas.height = height;
    } else {
      canvas = this.makeCanvas(width, height);
    }
    if (!canvas) return undefined;
    const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | null;
    if (!ctx) return undefined;
    ctx.setTransform(scale, 0, 0, scale, -x * scale, -y * scale);
    ctx.clearRect(x, y, width / scale, height / scale);
    this.builds++;
    // A record that cannot be drawn in full keeps what was drawn, and is not
    // tried again every frame.
    drawGuarded(ctx, 'cached picture', () => paint(ctx));
    const layer: Layer = { canvas, x, y, scale };
    const tiles = covered.length > 0 ? this.cut(layer, covered) : undefined;
    if (tiles) layer.tiles = tiles;
    list.push({ key, layer });
    return layer;
  }

  /**
   * Tiles of the picture around the covered parts; undefined when nothing of
   * it is covered or a tile cannot be made (the whole picture is copied then).
   */
  private cut(layer: Layer, covered: readonly Rect[]): LayerTile[] | undefined {
    const { canvas, scale: s } = layer;
    // Only whole device pixels well inside a covered part count as covered,
    // so that the edge of what covers it still has this picture beneath.
    const holes = covered.map((r) => ({
      x0: Math.ceil((r.x - layer.x) * s) + 1,
      y0: Math.ceil((r.y - layer.y) * s) + 1,
      x1: Math.floor((r.x + r.w - layer.x) * s) - 1,
      y1: Math.floor((r.y + r.h - layer.y) * s) - 1,
    })).filter((r) => [r.x0, r.y0, r.x1, r.y1].every(Number.isFinite) && r.x1 > r.x0 && r.y1 > r.y0);
    if (holes.length === 0) return undefined;
    const tiles: LayerTile[] = [];
    for (const p of piecesAround(canvas.width, canvas.height, holes)) {
      const w = p.x1 - p.x0;
      const h = p.y1 - p.y0;
      const tile = this.makeCanvas(w, h);
      const tc = tile?.getContext('2d') as CanvasRenderingContext2D | null | undefined;
      if (!tile || !tc) return undefined;
      tc.drawImage(canvas as CanvasImageSource, p.x0, p.y0, w, h, 0, 0, w, h);
      tiles.push({ canvas: tile, x: layer.x + p.x0 / s, y: layer.y + p.y0 / s });
    }
    return tiles;
  }
}

/**
 * Copies a layer picture onto the stage, one CSS pixel per `scale` device
 * pixels: its tiles when it has them, else the whole picture. A copy of a
 * whole picture on whole device pixels is a plain one; a part of a picture
 * (a source rectangle) is copied at several times the cost per pixel, hence
 * tiles of their own.
 */
export function copyLayer(ctx: CanvasRenderingContext2D, layer: Layer): void {
  const s = layer.scale;
  if (layer.tiles) {
    for (const t of layer.tiles) ctx.drawImage(t.canvas as CanvasImageSource, t.x, t.y, t.canvas.width / s, t.canvas.height / s);
    return;
  }
  const c = layer.canvas;
  ctx.drawImage(c as CanvasImageSource, layer.x, layer.y, c.width / s, c.height / s);
}
