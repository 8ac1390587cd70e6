// The sound of a take on its own timeline: tapped blocks wait until the picture
// has reached them, are cut to the take, and their encoded packets follow one
// another without gaps whatever times the encoder gave them.

import type { AudioBlock } from './audio-tap';

export const blockEnd = (b: AudioBlock): number => b.frame + (b.data[0]?.length ?? 0);

/** The part of a block from frame `from` up to (not including) `to`, or none when nothing of it is inside. */
export function trimBlock(b: AudioBlock, from: number, to: number): AudioBlock | null {
  const start = Math.max(b.frame, from);
  const end = Math.min(blockEnd(b), to);
  if (end <= start) return null;
  if (start === b.frame && end === blockEnd(b)) return b;
  return { frame: start, data: b.data.map((c) => c.subarray(start - b.frame, end - b.frame)) };
}

/** The planes of one block laid end to end, as "f32-planar" audio data holds them. */
export function planar(data: readonly Float32Array[]): Float32Array<ArrayBuffer> {
  const length = data[0]?.length ?? 0;
  const out = new Float32Array(length * data.length);
  data.forEach((plane, c) => out.set(plane.subarray(0, length), c * length));
  return out;
}

/** Tapped blocks held until released, then handed out cut to the take (audio-clock frames). */
export class AudioTimeline {
  private readonly pending: AudioBlock[] = [];
  /** The audio-clock frame where the take starts, once known. */
  zero: number | null = null;

  push(block: AudioBlock): void {
    if (block.data[0]?.length) this.pending.push(block);
  }

  /** The held blocks that end by `until`, cut to start at the zero and to end before `end`. */
  release(until: number, end = Infinity): AudioBlock[] {
    if (this.zero === null) return [];
    const out: AudioBlock[] = [];
    while (this.pending.length && blockEnd(this.pending[0]) <= until) {
      const cut = trimBlock(this.pending.shift()!, this.zero, end);
      if (cut) out.push(cut);
    }
    return out;
  }
}

/** Samples in one packet: AAC frames are 1024 samples, Opus frames 20 ms (960 at 48 kHz). */
const packetSeconds = (codec: string, sampleRate: number): number => (codec === 'opus' ? 0.02 : 1024 / sampleRate);

/**
 * Times of encoded audio packets: each starts where the one before ended. The web view's
 * encoders stamp packets with the time and length of the block they came from, so two
 * packets of one block would share a time and each last as long as the block.
 */
export class PacketClock {
  private count = 0;
  private readonly step: number;

  constructor(codec: string, sampleRate: number) {
    this.step = packetSeconds(codec, sampleRate);
  }

  /** Seconds: the next packet's start and length. */
  take(): { timestamp: number; duration: number } {
    return { timestamp: this.count++ * this.step, duration: this.step };
  }
}
