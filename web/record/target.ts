// The one recording target a take draws into, and how a drawn frame reaches the
// recorder that holds it. A take made in the recording worker has no canvas on the
// page: the stage hands it what its frames show instead.

import { videoPixels, videoScale } from './formats';
import type { VideoFormat } from './formats';
import type { TakeScene } from './take-messages';

export interface RecordingTarget {
  format: VideoFormat;
  /** Logical size: the pixel size / scale. */
  width: number;
  height: number;
  scale: number;
  /** The page's own video canvas, when the stage draws the frames (the media recorder's road); else none. */
  canvas: HTMLCanvasElement | null;
  ctx: CanvasRenderingContext2D | null;
  /** Frames composed elsewhere: told what they show whenever that changes. */
  scene?: (scene: TakeScene) => void;
}

let current: RecordingTarget | null = null;
const frameTakers = new Map<HTMLCanvasElement, () => void>();

export function currentRecordingTarget(): RecordingTarget | null {
  return current;
}

/**
 * The target of a new take; it replaces any earlier one. With `canvas`, a canvas of the
 * format's pixel size filled with the stage's background.
 */
export function makeRecordingTarget(format: VideoFormat, canvas = true, doc: Document = document): RecordingTarget {
  const { width, height } = videoPixels[format];
  const target: RecordingTarget = { format, width: width / videoScale, height: height / videoScale, scale: videoScale, canvas: null, ctx: null };
  if (canvas) {
    const c = doc.createElement('canvas');
    c.width = width;
    c.height = height;
    const ctx = c.getContext('2d');
    if (!ctx) throw new Error('The video canvas has no 2D context');
    ctx.fillStyle = '#0d0b0a';
    ctx.fillRect(0, 0, width, height);
    target.canvas = c;
    target.ctx = ctx;
  }
  current = target;
  return current;
}

/** Clears the target only when it is still this one: a later take's target stays. */
export function releaseRecordingTarget(target: RecordingTarget): void {
  if (target.canvas) frameTakers.delete(target.canvas);
  target.scene = undefined;
  if (current === target) current = null;
}

/** What takes each frame drawn on the canvas. */
export function onVideoFrame(canvas: HTMLCanvasElement, take: () => void): void {
  frameTakers.set(canvas, take);
}

/** Called after each video frame is drawn; does nothing for a canvas no recorder holds. */
export function requestVideoFrame(canvas: HTMLCanvasElement): void {
  frameTakers.get(canvas)?.();
}
