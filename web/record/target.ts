// The one off-screen canvas a recording draws into, and how a drawn frame
// reaches the recorder that holds it.

import { videoPixels, videoScale } from './formats';
import type { VideoFormat } from './formats';

export interface RecordingTarget {
  canvas: HTMLCanvasElement;
  ctx: CanvasRenderingContext2D;
  format: VideoFormat;
  /** Logical size: the pixel size / scale. */
  width: number;
  height: number;
  scale: number;
}

let current: RecordingTarget | null = null;
const frameTakers = new Map<HTMLCanvasElement, () => void>();

export function currentRecordingTarget(): RecordingTarget | null {
  return current;
}

/** A canvas of the format's pixel size filled with the stage's background; it replaces any earlier target. */
export function makeRecordingTarget(format: VideoFormat, doc: Document = document): RecordingTarget {
  const { width, height } = videoPixels[format];
  const canvas = doc.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) throw new Error('The video canvas has no 2D context');
  ctx.fillStyle = '#0d0b0a';
  ctx.fillRect(0, 0, width, height);
  current = { canvas, ctx, format, width: width / videoScale, height: height / videoScale, scale: videoScale };
  return current;
}

/** Clears the target only when it is still this canvas: a later recording's target stays. */
export function releaseRecordingTarget(canvas: HTMLCanvasElement): void {
  frameTakers.delete(canvas);
  if (current?.canvas === canvas) current = null;
}

/** What takes each frame drawn on the canvas. */
export function onVideoFrame(canvas: HTMLCanvasElement, take: () => void): void {
  frameTakers.set(canvas, take);
}

/** Called after each video frame is drawn; does nothing for a canvas no recorder holds. */
export function requestVideoFrame(canvas: HTMLCanvasElement): void {
  frameTakers.get(canvas)?.();
}
