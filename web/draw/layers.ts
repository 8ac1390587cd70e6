// Pictures that do not change from frame to frame, kept per object at device
// resolution. Two entries per object are enough to toggle between two states
// (two left-hand modes, zoom on and off) without redrawing either.

import type { Rect } from './canvas';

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

export interface Layer {
  canvas: LayerCanvas;
  /** Stage position (CSS pixels) of the picture's top left device pixel. */
  x: number;
  y: number;
  scale: number;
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

  /**
   * The picture for the key, drawn by `paint` in stage CSS coordinates when
   * it is not held yet. Undefined when no canvas can be made.
   */
  get(
    owner: Owner,
    key: string,
    visible: Rect,
    scale: number,
    paint: (ctx: CanvasRenderingContext2D) => void,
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
    ctx.save();
    try {
      paint(ctx);
    } catch {
      // A record that cannot be drawn in full keeps what was drawn, and is
      // not tried again every frame.
    }
    ctx.restore();
    const layer = { canvas, x, y, scale };
    list.push({ key, layer });
    return layer;
  }
}

/** Copies a layer picture onto the stage, one CSS pixel per `scale` device pixels. */
export function copyLayer(ctx: CanvasRenderingContext2D, layer: Layer): void {
  const c = layer.canvas;
  ctx.drawImage(c as CanvasImageSource, layer.x, layer.y, c.width / layer.scale, c.height / layer.scale);
}
