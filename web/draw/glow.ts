// The halo of a lit button, drawn once per colour, size and device scale and
// copied after: a shadow blur costs some milliseconds per button each frame,
// a copy of the ready halo a small fraction of that. Only the halo is kept;
// the disc itself is still drawn every frame, sharp at its exact position.

import { defaultCanvasFactory } from './layers';
import type { CanvasFactory, LayerCanvas } from './layers';

export interface GlowSprite {
  canvas: LayerCanvas;
  /** Device pixels from the sprite's edge to the disc's centre. */
  half: number;
}

// A few colours times a few button sizes times two scales (screen, video).
const maxSprites = 48;
const recentSprites = 16;

export class GlowSprites {
  private readonly sprites = new Map<string, GlowSprite | null>();
  // The last halos handed out, found without making their key: a frame asks
  // for the same few again and again.
  private readonly recent: { colour: string; r: number; blur: number; scale: number; sprite: GlowSprite | null }[] = [];
  private nextRecent = 0;
  /** Halos drawn so far. */
  builds = 0;

  constructor(private readonly makeCanvas: CanvasFactory = defaultCanvasFactory) {}

  /**
   * The halo that a disc of radius r (CSS pixels) filled opaque with a shadow
   * of this colour and blur would cast, at this device scale; null when no
   * canvas can be had (the caller then draws the shadow itself).
   */
  get(colour: string, r: number, blur: number, scale: number): GlowSprite | null {
    if (!(r > 0) || !(blur > 0) || !(scale > 0) || !Number.isFinite(r * blur * scale)) return null;
    for (const e of this.recent) {
      if (e.colour === colour && e.r === r && e.blur === blur && e.scale === scale) return e.sprite;
    }
    const sprite = this.find(colour, r, blur, scale);
    const entry = { colour, r, blur, scale, sprite };
    if (this.recent.length < recentSprites) this.recent.push(entry);
    else this.recent[this.nextRecent] = entry;
    this.nextRecent = (this.nextRecent + 1) % recentSprites;
    return sprite;
  }

  private find(colour: string, r: number, blur: number, scale: number): GlowSprite | null {
    const key = `${colour}|${r * scale}|${blur}`;
    const held = this.sprites.get(key);
    if (held !== undefined) return held;
    const sprite = this.build(colour, r * scale, blur);
    if (this.sprites.size >= maxSprites) this.sprites.delete(this.sprites.keys().next().value as string);
    this.sprites.set(key, sprite);
    return sprite;
  }

  private build(colour: string, radius: number, blur: number): GlowSprite | null {
    // A canvas blur reaches about 1.5 × its value beyond the shape.
    const half = Math.ceil(radius + 1.5 * blur + 2);
    const size = 2 * half;
    if (size > 4096) return null;
    const canvas = this.makeCanvas(size, size);
    const ctx = canvas?.getContext('2d') as CanvasRenderingContext2D | null | undefined;
    if (!canvas || !ctx) return null;
    this.builds++;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, size, size);
    // The disc lies outside the canvas and its shadow is thrown onto it, so
    // the sprite holds the halo alone. Shadow lengths are in device pixels.
    const away = 2 * size;
    ctx.shadowColor = colour;
    ctx.shadowBlur = blur;
    ctx.shadowOffsetX = away;
    ctx.shadowOffsetY = 0;
    ctx.beginPath();
    ctx.arc(half - away, half, radius, 0, Math.PI * 2);
    ctx.fillStyle = '#000000';
    ctx.fill();
    ctx.shadowColor = 'rgba(0,0,0,0)';
    ctx.shadowBlur = 0;
    ctx.shadowOffsetX = 0;
    return { canvas, half };
  }
}
