// The sound of a take, taken from the tap the moment the take is asked for: the
// worker that encodes it may start seconds later on a busy machine, and the blocks
// wait for it on their port meanwhile, so nothing of the start is lost.

import type { AudioTap, AudioTapPoint } from './audio-tap';
import { audioTapFor, tapKeptSeconds } from './audio-tap';

export interface TakeSound {
  /** The end the blocks arrive at; handed to the worker. */
  readonly port: MessagePort;
  /** The tap, listening; rejects when it cannot be made. */
  readonly tap: Promise<AudioTap>;
  /** The audio-clock frame where the take starts. */
  readonly zero: Promise<number>;
  /** Stops taking sound for a take that will not be made. */
  release(): void;
}

// The tap keeps a little less than this far back by the time it is asked.
const reachSeconds = tapKeptSeconds - 0.5;

/**
 * Where a take asked for at `askedAt` starts (audio-clock seconds): at the first sound of the
 * run it records when that is within the tap's reach (a run's start reaches the page late
 * when it is busy) or still ahead (the engine places it a little after the press, later
 * in a fresh context), else where it was asked for (recording switched on mid-run).
 */
export function takeStart(askedAt: number, playedFrom: number | undefined): number {
  if (playedFrom === undefined || !Number.isFinite(playedFrom)) return askedAt;
  return askedAt - playedFrom < reachSeconds ? playedFrom : askedAt;
}

export function catchTakeSound(point: AudioTapPoint, from: number, tapFor: (point: AudioTapPoint) => Promise<AudioTap> = audioTapFor): TakeSound {
  const channel = new MessageChannel();
  const rate = point.context.sampleRate;
  let found: (frame: number) => void = () => {};
  let lost: (error: unknown) => void = () => {};
  const zero = new Promise<number>((resolve, reject) => ((found = resolve), (lost = reject)));
  const tap = tapFor(point).then(async (t) => {
    // The tap's oldest sample, when it was made after the start.
    await t.listen({ first: (frame) => found(Math.max(Math.round(from * rate), frame)) }, channel.port1);
    return t;
  });
  tap.catch(lost);
  zero.catch(() => undefined);
  return {
    port: channel.port2,
    tap,
    zero,
    release() {
      tap.then((t) => t.stop(), () => undefined);
      channel.port2.close();
    },
  };
}
