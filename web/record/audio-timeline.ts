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

/**
 * The block with its sound faded in over the `frames` after `from` and out over the `frames`
 * before `to`, so that a take cut mid-note neither starts nor ends with a click. A block
 * outside both ramps is given back as it is.
 */
export function fadeEnds(b: AudioBlock, from: number, to: number, frames: number): AudioBlock {
  const length = b.data[0]?.length ?? 0;
  if (frames <= 0 || (b.frame >= from + frames && b.frame + length <= to - frames)) return b;
  const gain = (f: number) => Math.min(1, Math.max(0, (f - from) / frames), Math.max(0, (to - f) / frames));
  return { frame: b.frame, data: b.data.map((c) => c.map((x, i) => x * gain(b.frame + i + 0.5))) };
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

  /** Where the last block held ends, or none when none is held. */
  get last(): { end: number } | null {
    const b = this.pending.at(-1);
    return b ? { end: blockEnd(b) } : null;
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
  private readonly lead: number;

  /** `priming`: samples the encoder puts before the sound; their packets get times before zero, which the file cuts off. */
  constructor(codec: string, sampleRate: number, priming = 0) {
    this.step = packetSeconds(codec, sampleRate);
    this.lead = priming / sampleRate;
  }

  /** Seconds: the next packet's start and length. */
  take(): { timestamp: number; duration: number } {
    return { timestamp: this.count++ * this.step - this.lead, duration: this.step };
  }
}

/**
 * Samples an encoder of this codec puts before the first one it was given: the web view's
 * AAC encoder (GStreamer's voaacenc, the one it ranks first) starts its sound 1600 samples
 * in, not after the one frame of 1024 that others prime with; Opus tells its pre-skip in its
 * own header (see `opusPreSkip`).
 */
export const aacPriming = 1600;
export const encoderPriming = (codec: string): number => (codec === 'aac' ? aacPriming : 0);

// libopus's look-ahead at 48 kHz, for an encoder whose stream tells none.
const opusLookAhead = 312;

/**
 * Samples (at 48 kHz, as Opus counts them) an Opus stream starts before its sound: the
 * pre-skip its identification header tells. Each packet's sound starts that far after the
 * packet does, so the packets must be timed that far before zero: a packet timed at its
 * own start would seem to end that far after its sound does.
 */
export function opusPreSkip(description: AllowSharedBufferSource | undefined): number {
  if (!description) return opusLookAhead;
  const bytes = ArrayBuffer.isView(description)
    ? new Uint8Array(description.buffer, description.byteOffset, description.byteLength)
    : new Uint8Array(description);
  if (bytes.length < 12 || String.fromCharCode(...bytes.subarray(0, 8)) !== 'OpusHead') return opusLookAhead;
  return bytes[10] | (bytes[11] << 8);
}
