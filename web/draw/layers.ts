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
  canvas: LayerCanvas;
}

export const maxLayersPerObject = 2;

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
  /** The stage rectangle the picture covers, in CSS pixels. */
  visible: Rect;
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
  ): LayerCanvas | undefined {
    let list = this.lists.get(owner);
    if (!list) {
      list = [];
      this.lists.set(owner, list);
    }
    for (const e of list) if (e.key === key) return e.canvas;

    const width = Math.max(1, Math.ceil(visible.w * scale));
    const height = Math.max(1, Math.ceil(visible.h * scale));
    let canvas: LayerCanvas | null | undefined;
    if (list.length >= maxLayersPerObject) {
      canvas = list.shift()!.canvas;
      // Setting the size also clears the picture and resets the context.
      canvas.width = width;
      canvas.height = height;
    } else {
      canvas = this.makeCanvas(width, height);
    }
    if (!canvas) return undefined;
    const ctx = canvas.getContext('2d') as CanvasRenderingContext2D | null;
    if (!ctx) return undefined;
    ctx.setTransform(scale, 0, 0, scale, -visible.x * scale, -visible.y * scale);
    ctx.clearRect(visible.x, visible.y, visible.w, visible.h);
    this.builds++;
    ctx.save();
    try {
      paint(ctx);
    } catch {
      // A record that cannot be drawn in full keeps what was drawn, and is
      // not tried again every frame.
    }
    ctx.restore();
    list.push({ key, canvas });
    return canvas;
  }
}

/** Copies a layer picture onto the stage at its visible rectangle, one CSS pixel per scale device pixels. */
export function copyLayer(ctx: CanvasRenderingContext2D, canvas: LayerCanvas, visible: Rect, scale: number): void {
  ctx.drawImage(canvas as CanvasImageSource, visible.x, visible.y, canvas.width / scale, canvas.height / scale);
}
