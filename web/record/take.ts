// One take inside the recording worker: every video frame of the 30-a-second
// grid is composed at its own position and encoded with its own time, the tapped
// sound follows the picture, and both go into the take's file.

import { EncodedPacket } from 'mediabunny';
import { audioEncoderConfig, videoEncoderConfig } from './encodings';
import type { EncodingChoice } from './encodings';
import { framesPerSecond } from './formats';
import type { VideoFormat } from './formats';
import { AudioTimeline, PacketClock, encoderPriming, fadeEnds, opusPreSkip, planar } from './audio-timeline';
import type { AudioBlock } from './audio-tap';
import { TakeMuxer } from './take-muxer';
import type { KeptPart } from './take-muxer';
import type { TakeSink } from './take-file';
import { avcDescription, packetWithFrameRate } from './avc-config';

const keyFrameEvery = 2 * framesPerSecond;
// A VP9 or VP8 encoder's rate control starts starved: its first key frame comes out blurred,
// and so does the next one, sized after it and the frames between. It is shown the first
// picture this many times (a key frame, then one made from it) at a rate of its own (see
// `webmStartBitsPerSecond`) before the take's first frame, a key frame of its own made at that
// rate too; what the warm-up gives is not kept.
export const warmUpFrames = 2;
// The sound fades in and out over this at the take's ends (a cut mid-note would click).
const fadeSeconds = 0.005;
// Samples in one AAC packet.
const aacFrame = 1024;
// The web view's Opus encoder keeps back the samples it has not made a whole packet of, its
// look-ahead with them, at its flush; this much silence after the take brings them out
// (more than that one packet and look-ahead: what it keeps depends on its build).
const opusClosingSeconds = 0.12;
// Raw frames waiting for the encoder cost 8 MB each; the next one waits for room.
export const maxQueuedFrames = 4;

/**
 * Samples of silence to add after `given` ones so that an encoder that starts with `priming`
 * samples and gives out only whole packets of `packet` has given out all of them: its priming
 * and the rest of the last packet.
 */
export const closingSilence = (given: number, priming: number, packet: number): number =>
  priming + ((packet - ((given + priming) % packet)) % packet);

/** The grid: frame k starts at k / 30 s and lasts until frame k + 1. */
export const frameMicros = (k: number): number => Math.round((k * 1e6) / framesPerSecond);

export interface TakeSetup {
  format: VideoFormat;
  choice: EncodingChoice;
  sampleRate: number;
  channels: number;
  /** Where the file goes as it is made; in memory when none is given. */
  sink?: TakeSink;
}

export class Take {
  private readonly muxer: TakeMuxer;
  private readonly video: VideoEncoder;
  private readonly audio: AudioEncoder;
  private readonly timeline = new AudioTimeline();
  // Made with the first packet: an Opus stream tells how far before zero its packets start.
  private audioClock: PacketClock | null = null;
  private failure: unknown = null;
  private frames = 0;
  // Frames of the warm-up before the take's first (the encoder's times are that far on).
  private readonly lead: number;
  private firstMeta: EncodedVideoChunkMetadata | undefined;
  private audioSamples = 0;
  // Once known, where the take's sound ends (seconds): packets after it are silence.
  private soundEnd = Infinity;
  /**
   * Milliseconds spent waiting for the encoder's room, taking the picture, handing it over, and
   * on the sound; `first`: from the take's first picture to its first frame out of the encoder.
   */
  readonly spent = { room: 0, picture: 0, encode: 0, sound: 0, first: 0 };
  private firstAsked = 0;

  constructor(private readonly setup: TakeSetup, onFailure: (error: unknown) => void = () => {}) {
    const { choice, format, sampleRate, channels } = setup;
    const priming = encoderPriming(choice.audio.mux);
    this.muxer = new TakeMuxer(choice, framesPerSecond, (error) => fail(error), setup.sink, priming, channels);
    const fail = (error: unknown) => {
      this.failure ??= error;
      onFailure(this.failure);
    };
    this.lead = choice.container === 'webm' ? warmUpFrames : 0;
    this.video = new VideoEncoder({
      output: (chunk, meta) => {
        let packet = EncodedPacket.fromEncodedChunk(chunk);
        if (this.lead > 0) {
          const k = Math.round((chunk.timestamp * framesPerSecond) / 1e6) - this.lead;
          if (k < 0) {
            // The warm-up's: its stream's configuration goes with the take's first packet.
            this.firstMeta ??= meta?.decoderConfig ? meta : undefined;
            return;
          }
          packet = packet.clone({ timestamp: frameMicros(k) / 1e6, duration: (frameMicros(k + 1) - frameMicros(k)) / 1e6 });
          meta = meta?.decoderConfig ? meta : this.firstMeta;
          this.firstMeta = undefined;
        }
        if (packet.timestamp === 0) this.spent.first = performance.now() - this.firstAsked;
        if (choice.video.mux === 'avc' && packet.type === 'key') {
          // The parameter sets a key frame repeats tell the take's rate too.
          const data = packetWithFrameRate(packet.data, framesPerSecond);
          if (data !== packet.data) packet = packet.clone({ data });
        }
        const config = meta?.decoderConfig;
        if (config && choice.video.mux === 'avc') {
          // The stream's own parameter sets decide the profile and level the file tells.
          meta = { ...meta, decoderConfig: { ...config, description: avcDescription(config.description, packet.data, framesPerSecond) } };
        }
        this.muxer.addVideo(packet, meta);
      },
      error: fail,
    });
    this.video.configure(videoEncoderConfig(choice, format, this.lead > 0));
    this.audio = new AudioEncoder({
      output: (chunk, meta) => {
        this.audioClock ??= new PacketClock(
          choice.audio.mux,
          sampleRate,
          choice.audio.mux === 'opus' ? Math.round((opusPreSkip(meta?.decoderConfig?.description) * sampleRate) / 48000) : priming,
        );
        // Times of the packets' own sound: one that starts after the end is silence.
        const { timestamp, duration } = this.audioClock.take();
        if (timestamp >= this.soundEnd) return;
        this.muxer.addAudio(EncodedPacket.fromEncodedChunk(chunk).clone({ timestamp, duration }), meta);
      },
      error: fail,
    });
    this.audio.configure(audioEncoderConfig(choice, sampleRate, channels));
  }

  start(): Promise<void> {
    return this.muxer.start();
  }

  get failed(): unknown {
    return this.failure ?? this.muxer.failed;
  }

  /** How much of the file plays as it is, should the take end unfinished. */
  get kept(): number {
    return this.muxer.kept ?? 0;
  }

  /** Ends a take that failed as a whole file of what was written (see `TakeMuxer.cut`). */
  cut(): Promise<KeptPart> {
    this.close();
    return this.muxer.cut();
  }

  get frameCount(): number {
    return this.frames;
  }

  set zero(frame: number) {
    this.timeline.zero = frame;
  }

  takeAudio(block: AudioBlock): void {
    this.timeline.push(block);
  }

  private frameAudio(k: number): number {
    return (this.timeline.zero ?? 0) + Math.round((k * this.setup.sampleRate) / framesPerSecond);
  }

  private encodeAudio(until: number, end = Infinity): void {
    const zero = this.timeline.zero;
    if (zero === null || this.failed || this.audio.state !== 'configured') return;
    const fade = Math.round(fadeSeconds * this.setup.sampleRate);
    // Until the end is known the last few milliseconds stay held, and the last few of what
    // the tap gave: the sound may end there (a tap whose last blocks never come), and fade out there.
    const last = this.timeline.last;
    const held = end === Infinity ? Math.min(until, last?.end ?? Infinity) - fade : until;
    if (end !== Infinity && last) end = Math.min(end, last.end);
    for (const block of this.timeline.release(held, end).map((b) => fadeEnds(b, zero, end, fade))) {
      const samples = new AudioData({
        format: 'f32-planar',
        sampleRate: this.setup.sampleRate,
        numberOfFrames: block.data[0].length,
        numberOfChannels: block.data.length,
        timestamp: Math.round(((block.frame - zero) * 1e6) / this.setup.sampleRate),
        data: planar(block.data),
      });
      this.audio.encode(samples);
      samples.close();
      this.audioSamples += block.data[0].length;
    }
  }

  /**
   * Silence after the take's last sample, so that an encoder that gives one packet for each
   * packet's worth it is handed, its priming first, and keeps the rest at its flush (the web
   * view's AAC and Opus encoders) gives out the take's whole sound; the last packet may run
   * on with silence for less than a packet's length.
   */
  private padAudio(): void {
    const priming = encoderPriming(this.setup.choice.audio.mux);
    const opus = this.setup.choice.audio.mux === 'opus';
    if ((priming === 0 && !opus) || this.failed || this.audio.state !== 'configured') return;
    const frames = opus ? Math.round(opusClosingSeconds * this.setup.sampleRate) : closingSilence(this.audioSamples, priming, aacFrame);
    // What the silence brings out past the take's end is not kept.
    if (opus) this.soundEnd = this.audioSamples / this.setup.sampleRate;
    const samples = new AudioData({
      format: 'f32-planar',
      sampleRate: this.setup.sampleRate,
      numberOfFrames: frames,
      numberOfChannels: this.setup.channels,
      timestamp: Math.round((this.audioSamples * 1e6) / this.setup.sampleRate),
      data: new Float32Array(frames * this.setup.channels),
    });
    this.audio.encode(samples);
    samples.close();
  }

  private async room(): Promise<void> {
    while (this.video.encodeQueueSize >= maxQueuedFrames && this.video.state === 'configured') {
      await new Promise<void>((resolve) => {
        const done = () => {
          this.video.removeEventListener('dequeue', done);
          clearTimeout(timer);
          resolve();
        };
        // A web view that never tells a dequeue is asked again shortly.
        const timer = setTimeout(done, 20);
        this.video.addEventListener('dequeue', done);
      });
    }
  }

  /** Encodes the next frame of the grid from what `source` shows now. */
  async frame(source: CanvasImageSource): Promise<void> {
    if (this.failed || this.video.state !== 'configured') return;
    const t0 = performance.now();
    await this.room();
    const t1 = performance.now();
    this.spent.room += t1 - t0;
    const k = this.frames;
    if (k === 0) {
      this.firstAsked = t1;
      for (let w = 0; w < this.lead; w++) {
        const warm = new VideoFrame(source, { timestamp: frameMicros(w), duration: frameMicros(w + 1) - frameMicros(w) });
        try {
          this.video.encode(warm, { keyFrame: w === 0 });
        } finally {
          warm.close();
        }
        await this.room();
      }
    }
    const timestamp = frameMicros(k + this.lead);
    const frame = new VideoFrame(source, { timestamp, duration: frameMicros(k + this.lead + 1) - timestamp });
    const t2 = performance.now();
    this.spent.picture += t2 - t1;
    try {
      this.video.encode(frame, { keyFrame: k % keyFrameEvery === 0 });
      this.frames++;
      // The take's rate from the frame after its first on (the web view's encoder takes it in place).
      if (k === 0 && this.lead > 0) this.video.configure(videoEncoderConfig(this.setup.choice, this.setup.format));
    } finally {
      frame.close();
    }
    const t3 = performance.now();
    this.spent.encode += t3 - t2;
    this.encodeAudio(this.frameAudio(k + 1));
    this.spent.sound += performance.now() - t3;
  }

  /** The file's length once every frame and the sound up to the end of the last one are in it. */
  async finish(flushed: (at: number) => void = () => {}): Promise<number> {
    if (this.frames > 0) {
      this.encodeAudio(Infinity, this.frameAudio(this.frames));
      this.padAudio();
    }
    try {
      if (!this.failed) await Promise.all([this.video.flush(), this.audio.flush()]);
    } catch (error) {
      this.failure ??= error;
    }
    flushed(performance.now());
    this.close();
    if (this.failed) {
      await this.muxer.cancel();
      throw this.failed;
    }
    if (this.frames === 0) throw new Error('No video frame was recorded');
    return this.muxer.finish();
  }

  close(): void {
    for (const codec of [this.video, this.audio]) if (codec.state !== 'closed') codec.close();
  }
}
