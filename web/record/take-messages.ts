// What the page and the recording worker say to each other.

import type { SongDocument } from '../format';
import type { StageLook } from '../draw';
import type { EncodingChoice } from './encodings';
import type { VideoFormat } from './formats';

/** What the video frames show: the document on the stage and the look of a video frame. */
export interface TakeScene {
  doc: SongDocument;
  look: StageLook;
}

export type ToWorker =
  | { type: 'probe'; sampleRate: number; channels: number }
  /** `sink` "page": the file's writes go to the page as they are made; "memory": the file is handed over at the end. */
  | {
      type: 'start';
      format: VideoFormat;
      choice: EncodingChoice;
      sampleRate: number;
      channels: number;
      audio: MessagePort;
      sink?: 'page' | 'memory';
    }
  /** `doc` only when it changed. */
  | { type: 'scene'; doc?: SongDocument; look: StageLook }
  /** The audio-clock frame where the take's timeline starts. */
  | { type: 'zero'; frame: number }
  /** Video frames `first`, `first` + 1, …, at these score positions. */
  | { type: 'frames'; first: number; positions: number[] }
  /** The take has this many video frames; the sound ends with the last. */
  | { type: 'stop'; frames: number }
  /** The page's answer to the last `write`. */
  | { type: 'written' }
  | { type: 'unwritten'; message: string }
  | { type: 'cancel' }
  /** Also hand back every `every`-th frame as drawn, for a benchmark to compare the take with. */
  | { type: 'references'; every: number };

export type FromWorker =
  | { type: 'probed'; choices: Record<VideoFormat, EncodingChoice | null> }
  | { type: 'started' }
  /**
   * `kept`: the length of the file's start that plays as it is, a whole file with its length
   * in its head, when there is one; `keptSeconds`: how long it plays.
   */
  | { type: 'failed'; message: string; kept?: number; keptSeconds?: number }
  /** Bytes of the file at their place; the next comes once the page answered. */
  | { type: 'write'; position: number; bytes: Uint8Array<ArrayBuffer> }
  /** Frame `frame` of the take as it was drawn, before encoding (PNG). */
  | { type: 'reference'; frame: number; image: Blob }
  /** `length`: the whole file's; `bytes` only when it was made in memory. */
  | { type: 'done'; length: number; bytes?: Uint8Array<ArrayBuffer>; mime: string; phases: TakePhases };

/**
 * Milliseconds the worker spent on the frames still waiting at the stop, the encoders' flush
 * and the muxer's end; `spent`: over the whole take, composing frames, waiting for the
 * encoder's room, making each frame's picture of the canvas, handing it to the encoder, and
 * the sound up to it, for `count` frames.
 */
export interface TakePhases {
  frames: number;
  flush: number;
  mux: number;
  spent?: { compose: number; room: number; picture: number; encode: number; sound: number; count: number };
}

/** The tap's messages on the port it hands blocks to. */
export type TapPortMessage = { frame: number; data: Float32Array[] } | { done: true };

/** What an error says, as a message across the worker's boundary carries it. */
export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** `error` as an `Error`: the shell's bridge rejects with bare texts. */
export const asError = (error: unknown): Error => (error instanceof Error ? error : new Error(errorText(error)));
