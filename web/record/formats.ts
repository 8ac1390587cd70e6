// What a recording is: its two shapes, the container types tried in order, and
// how a saved file is named.

import type { ShellUpload } from '../platform';

export type VideoFormat = 'landscape' | 'portrait';

/** Pixel size of a video frame; the stage is composed at half of it with scale 2. */
export const videoPixels: Readonly<Record<VideoFormat, { width: number; height: number }>> = Object.freeze({
  landscape: Object.freeze({ width: 1920, height: 1080 }),
  portrait: Object.freeze({ width: 1080, height: 1920 }),
});
export const videoScale = 2;

export const videoTypePreference: readonly string[] = Object.freeze([
  'video/mp4;codecs=avc1,mp4a.40.2',
  'video/mp4',
  'video/webm;codecs=vp9,opus',
  'video/webm;codecs=vp8,opus',
  'video/webm',
]);

/** A finished take held as one run of bytes (where no shell took it as it was made). */
export interface TakeFile {
  readonly type: string;
  readonly bytes: Uint8Array<ArrayBuffer>;
}

/** A take the shell took as it was made: its upload, waiting for the command that writes it. */
export interface StreamedTake {
  readonly type: string;
  readonly upload: ShellUpload;
  readonly length: number;
}

/** The finished video: a take in the shell's hands, a take's bytes, or the Blob a media recorder gives. */
export type VideoFile = Blob | TakeFile | StreamedTake;

/**
 * A take still being finished: its type is known at once, its file once it is whole, so
 * the save can ask where it goes meanwhile.
 */
export interface PendingVideo {
  readonly type: string;
  readonly file: Promise<VideoFile>;
}

export const isPendingVideo = (video: VideoFile | PendingVideo): video is PendingVideo => !(video instanceof Blob) && 'file' in video;

export const isStreamedTake = (video: VideoFile): video is StreamedTake => !(video instanceof Blob) && 'upload' in video;

/** The video as a Blob, made only where a browser needs one. */
export function videoBlob(video: Blob | TakeFile): Blob {
  return video instanceof Blob ? video : new Blob([video.bytes], { type: video.type });
}

export const videoBitsPerSecond = 8_000_000;
/**
 * What a take's own video encoder is asked for. The web view's openh264 encoder (which the
 * shell has GStreamer prefer) stays below it on the stage: 14 MB a minute with its sound,
 * SSIM 0.99 against the drawn frames in both shapes. Its x264 encoder, where openh264 is
 * missing, keeps its own 15-frame key interval and makes about 18 MB a minute of it.
 */
export const takeVideoBitsPerSecond = 3_600_000;
/**
 * What a WebM take's VP9 or VP8 encoder is asked for: those keep to the rate they are given
 * (once it is scaled to the rate they count frames with), so it is the size of a screen
 * recording, 13 MB a minute with its sound.
 */
export const webmVideoBitsPerSecond = 1_600_000;
export const audioBitsPerSecond = 128_000;
export const framesPerSecond = 30;

/** The current time in UTC as 2026-03-05 14-07-09: safe in a file name everywhere. */
export function recordingTimestamp(at: Date = new Date()): string {
  return at.toISOString().slice(0, 19).replace('T', ' ').replace(/:/g, '-');
}

/** "mp4" only for a type that names mp4; anything else is saved as WebM. */
export function videoExtension(type: string): 'mp4' | 'webm' {
  return type.includes('mp4') ? 'mp4' : 'webm';
}

export function videoFileName(type: string, at: Date = new Date()): string {
  return `Brevino ${recordingTimestamp(at)}.${videoExtension(type)}`;
}

/** The MIME type without its parameters. */
export function baseType(type: string): string {
  const semi = type.indexOf(';');
  return semi < 0 ? type : type.slice(0, semi);
}
