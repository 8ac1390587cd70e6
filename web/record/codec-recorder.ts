// Recording with the web view's encoders: each drawn video frame is encoded at
// the moment the listener hears, on the audio clock, and the engine's sound is
// taken sample by sample from the tap; the muxer writes both into one file in memory.

import {
  BufferTarget,
  EncodedAudioPacketSource,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  WebMOutputFormat,
} from 'mediabunny';
import { audioEncoderConfig, videoEncoderConfig } from './encodings';
import type { EncodingChoice } from './encodings';
import { framesPerSecond } from './formats';
import { audioTapFor, tapChannels } from './audio-tap';
import type { AudioBlock, AudioTapPoint } from './audio-tap';
import { onVideoFrame } from './target';
import type { RecordingTarget } from './target';

const keyFrameEvery = 2 * framesPerSecond;
// Raw frames waiting for the encoder cost 8 MB each: past this many the frame is left out.
export const maxQueuedFrames = 8;
const frameMicros = Math.round(1e6 / framesPerSecond);
// The engine's latency estimate never exceeds half a second.
const maxDrainMs = 600;
const drainStepMs = 10;

export interface ActiveRecording {
  /** Ends the recording and gives the whole file. */
  stop(): Promise<Blob>;
}

/** Microseconds on the recording's own timeline, which starts at the tap's first sample. */
export function recordingMicros(seconds: number, zeroSeconds: number): number {
  return Math.round((seconds - zeroSeconds) * 1e6);
}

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

export async function startCodecRecording(
  choice: EncodingChoice,
  target: RecordingTarget,
  point: AudioTapPoint,
  startedAt: number = point.context.currentTime,
): Promise<ActiveRecording> {
  const sampleRate = point.context.sampleRate;
  const output = new Output({
    format: choice.container === 'mp4' ? new Mp4OutputFormat({ fastStart: false }) : new WebMOutputFormat(),
    target: new BufferTarget(),
  });
  const videoTrack = new EncodedVideoPacketSource(choice.video.mux);
  const audioTrack = new EncodedAudioPacketSource(choice.audio.mux);
  output.addVideoTrack(videoTrack);
  output.addAudioTrack(audioTrack);
  await output.start();

  let failure: unknown = null;
  const fail = (error: unknown) => {
    failure ??= error;
  };
  // The muxer takes packets one after another, in the order the encoders give them.
  let muxing: Promise<void> = Promise.resolve();
  const mux = (add: () => Promise<void>) => {
    muxing = muxing.then(add).catch(fail);
  };

  const video = new VideoEncoder({
    output: (chunk, meta) => mux(() => videoTrack.add(EncodedPacket.fromEncodedChunk(chunk), meta)),
    error: fail,
  });
  video.configure(videoEncoderConfig(choice, target.format));
  const audio = new AudioEncoder({
    output: (chunk, meta) => mux(() => audioTrack.add(EncodedPacket.fromEncodedChunk(chunk), meta)),
    error: fail,
  });
  audio.configure(audioEncoderConfig(choice, sampleRate, tapChannels));

  // The timeline starts when the recording does, on the audio clock, or when the tap first takes
  // sound if that is later; the first picture stands from there, whatever the heard estimate did.
  let tapFirst: number | null = null;
  let zero: number | null = null;
  let lastVideo = -1;
  let frames = 0;
  // Audio waits until it has been heard, so the sound ends where the picture does.
  const pending: AudioBlock[] = [];

  const encodeAudio = (block: AudioBlock, zeroFrame: number) => {
    const samples = new AudioData({
      format: 'f32-planar',
      sampleRate,
      numberOfFrames: block.data[0].length,
      numberOfChannels: block.data.length,
      timestamp: Math.round(((block.frame - zeroFrame) * 1e6) / sampleRate),
      data: planar(block.data),
    });
    audio.encode(samples);
    samples.close();
  };

  /** Encodes the waiting blocks heard by `until` (audio-clock seconds), cut to the timeline. */
  const release = (until: number, endFrame = Infinity) => {
    if (zero === null || failure || audio.state !== 'configured') return;
    const zeroFrame = Math.round(zero * sampleRate);
    while (pending.length && blockEnd(pending[0]) <= until * sampleRate) {
      const cut = trimBlock(pending.shift()!, zeroFrame, endFrame);
      if (cut) encodeAudio(cut, zeroFrame);
    }
  };

  const takeAudio = (block: AudioBlock) => {
    if (!block.data[0]?.length) return;
    pending.push(block);
    release(point.heardTime());
  };

  const takeVideo = () => {
    if (failure || tapFirst === null || video.state !== 'configured') return;
    zero ??= Math.max(startedAt, tapFirst / sampleRate);
    // Before the zero is heard the picture shows what came before the recording.
    const heard = recordingMicros(point.heardTime(), zero);
    if (heard < 0) return;
    const at = frames === 0 ? 0 : heard;
    if (frames > 0 && at <= lastVideo) return;
    if (video.encodeQueueSize > maxQueuedFrames) return;
    lastVideo = at;
    const frame = new VideoFrame(target.canvas, { timestamp: at, duration: frameMicros });
    try {
      video.encode(frame, { keyFrame: frames % keyFrameEvery === 0 });
      frames++;
    } finally {
      frame.close();
    }
  };

  const tap = await audioTapFor(point);
  await tap.listen({ first: (frame) => (tapFirst ??= frame), block: takeAudio });
  onVideoFrame(target.canvas, takeVideo);

  return {
    async stop() {
      // What was sounded by now is heard one output latency later: the recording runs until then.
      const sounded = point.context.currentTime;
      const drainUntil = performance.now() + maxDrainMs;
      while (point.heardTime() < sounded && point.context.state === 'running' && performance.now() < drainUntil) {
        await new Promise((resolve) => setTimeout(resolve, drainStepMs));
      }
      onVideoFrame(target.canvas, () => {});
      await tap.stop();
      // The sound goes on to the end of the last frame's time on screen.
      if (zero !== null && frames > 0) {
        const end = Math.round((zero + (lastVideo + frameMicros) / 1e6) * sampleRate);
        release(Infinity, end);
      }
      try {
        await Promise.all([video.flush(), audio.flush()]);
      } catch (error) {
        fail(error);
      }
      await muxing;
      for (const codec of [video, audio]) if (codec.state !== 'closed') codec.close();
      if (failure) {
        await output.cancel().catch(() => undefined);
        throw failure instanceof Error ? failure : new Error(String(failure));
      }
      if (frames === 0) throw new Error('No video frame was recorded');
      await output.finalize();
      const bytes = (output.target as BufferTarget).buffer;
      if (!bytes) throw new Error('The muxer gave no file');
      return new Blob([bytes], { type: choice.type });
    },
  };
}
