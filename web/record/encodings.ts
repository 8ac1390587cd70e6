// The encoder pairs behind each container type, and the first pair the web view
// offers, in the order of the type preference.

import { audioBitsPerSecond, framesPerSecond, takeVideoBitsPerSecond, videoPixels, videoTypePreference, webmVideoBitsPerSecond } from './formats';
import type { VideoFormat } from './formats';
import { streamFrameRate } from './avc-config';

export type Container = 'mp4' | 'webm';
export type MuxVideoCodec = 'avc' | 'vp9' | 'vp8';
export type MuxAudioCodec = 'aac' | 'opus';

/** One way to make a file of a type: a container and the two encoders' codec strings. */
export interface EncodingChoice {
  type: string;
  container: Container;
  video: { codec: string; mux: MuxVideoCodec };
  audio: { codec: string; mux: MuxAudioCodec };
  /**
   * The frame rate the video encoder's rate control counts with, when it is not the one
   * asked for (a web view's H.264, VP9 and VP8 encoders may take one frame a second whatever
   * they are told): the bit rate asked for is scaled so that each frame gets its share.
   */
  encoderFrameRate?: number;
}

const avcHigh = { codec: 'avc1.640028', mux: 'avc' } as const;
const avcBaseline = { codec: 'avc1.42e028', mux: 'avc' } as const;
const vp9 = { codec: 'vp09.00.40.08', mux: 'vp9' } as const;
const vp8 = { codec: 'vp8', mux: 'vp8' } as const;
const aac = { codec: 'mp4a.40.2', mux: 'aac' } as const;
const opus = { codec: 'opus', mux: 'opus' } as const;

// H.264 level 4.0 holds 1920 × 1080 and 1080 × 1920 at 30 frames a second.
const pairsOfType: Readonly<Record<string, readonly Omit<EncodingChoice, 'type'>[]>> = {
  'video/mp4;codecs=avc1,mp4a.40.2': [{ container: 'mp4', video: avcHigh, audio: aac }],
  'video/mp4': [{ container: 'mp4', video: avcBaseline, audio: aac }],
  'video/webm;codecs=vp9,opus': [{ container: 'webm', video: vp9, audio: opus }],
  'video/webm;codecs=vp8,opus': [{ container: 'webm', video: vp8, audio: opus }],
  'video/webm': [
    { container: 'webm', video: vp9, audio: opus },
    { container: 'webm', video: vp8, audio: opus },
  ],
};

/** Every pair worth asking about, in preference order. */
export function encodingCandidates(): EncodingChoice[] {
  return videoTypePreference.flatMap((type) => (pairsOfType[type] ?? []).map((p) => ({ type, ...p })));
}

/**
 * What a WebM take's encoder is asked for until its first frame is made. The web view's VP9
 * and VP8 encoders start with a buffer of a tenth of a second of their rate and no history:
 * at the take's rate the first key frame comes out blurred, and the next one, sized after it
 * and after the frames between, hardly better (SSIM 0.981 with VP9, 0.970 with VP8, against
 * the drawn stage). At this rate the warm-up's frames and the take's first come out sharp
 * (0.994, 0.997), about 40 kB (VP9) or 90 kB (VP8) for the first; back at the take's rate the
 * buffer is full, not in debt.
 * Not scaled by the rate the encoder counts frames with: its buffer is counted in time.
 */
export const webmStartBitsPerSecond = 50_000_000;

/** The video encoder's configuration; `starting` for a WebM take's warm-up and first frame. */
export function videoEncoderConfig(choice: EncodingChoice, format: VideoFormat, starting = false): VideoEncoderConfig {
  const { width, height } = videoPixels[format];
  const webm = choice.container === 'webm';
  const rate = webm ? webmVideoBitsPerSecond : takeVideoBitsPerSecond;
  const bitrate = webm && starting ? webmStartBitsPerSecond : Math.round((rate * (choice.encoderFrameRate ?? framesPerSecond)) / framesPerSecond);
  const config: VideoEncoderConfig = {
    codec: choice.video.codec,
    width,
    height,
    bitrate,
    bitrateMode: 'variable',
    framerate: framesPerSecond,
    latencyMode: 'realtime',
  };
  // Length-prefixed samples, as MP4 stores them (a web view giving Annex B all the same is read as such).
  if (choice.video.mux === 'avc') config.avc = { format: 'avc' };
  return config;
}

export function audioEncoderConfig(choice: EncodingChoice, sampleRate: number, numberOfChannels: number): AudioEncoderConfig {
  return { codec: choice.audio.codec, sampleRate, numberOfChannels, bitrate: audioBitsPerSecond };
}

/** What the encoders of the web view answer; a test gives its own. */
export interface EncoderSupport {
  video(config: VideoEncoderConfig): Promise<boolean>;
  audio(config: AudioEncoderConfig): Promise<boolean>;
  /** The frame rate the encoder counts with, as a trial tells it, or none when it tells none. */
  frameRate?(config: VideoEncoderConfig): Promise<number | null>;
}

const asks = (probe: () => Promise<{ supported?: boolean }>): Promise<boolean> =>
  probe().then((r) => r.supported === true, () => false);

// A trial that takes longer than this tells nothing.
const trialLimitMs = 5000;
const trialWidth = 320;

/**
 * Runs a trial encoder at a small size: `feed` encodes its frames on a canvas of that size,
 * `output` sees what comes out. False when the encoder failed or did not flush in time.
 */
async function trial(
  config: VideoEncoderConfig,
  output: EncodedVideoChunkOutputCallback,
  feed: (encoder: VideoEncoder, canvas: OffscreenCanvas) => void,
): Promise<boolean> {
  let failed = false;
  // Closed only once it has flushed: an encoder closed from its own output may hold the web view's encoding up.
  const encoder = new VideoEncoder({ output, error: () => (failed = true) });
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    // A small frame: the rate the encoder counts with does not depend on the size, and a
    // full-size trial costs a busy machine seconds before the take can start.
    const [width, height] = [trialWidth, Math.round((trialWidth * config.height) / config.width / 2) * 2];
    encoder.configure({ ...config, width, height });
    feed(encoder, new OffscreenCanvas(width, height));
    const limit = new Promise<void>((resolve) => (timer = setTimeout(resolve, trialLimitMs)));
    await Promise.race([encoder.flush(), limit]);
  } catch {
    failed = true;
  } finally {
    clearTimeout(timer);
    if (encoder.state !== 'closed') encoder.close();
  }
  return !failed;
}

const frameStep = Math.round(1e6 / framesPerSecond);

/** Encodes one frame with the configuration and reads the frame rate its parameter sets tell. */
async function trialFrameRate(config: VideoEncoderConfig): Promise<number | null> {
  let rate: number | null = null;
  const done = await trial(
    config,
    (chunk, meta) => {
      const data = new Uint8Array(chunk.byteLength);
      chunk.copyTo(data);
      rate ??= streamFrameRate(meta?.decoderConfig?.description, data);
    },
    (encoder, canvas) => {
      canvas.getContext('2d')?.fillRect(0, 0, canvas.width, canvas.height);
      const frame = new VideoFrame(canvas, { timestamp: 0, duration: frameStep });
      encoder.encode(frame, { keyFrame: true });
      frame.close();
    },
  );
  return done ? rate : null;
}

// Frames of noise for the trial of a VP encoder's rate: nothing in them can be had cheaper.
const noiseFrames = 8;
const trialBitsPerSecond = 240_000;

/**
 * The rate a VP9 or VP8 encoder counts frames with, from what it spends on frames of noise
 * at a small bit rate: one that takes each frame for a second (the web view's, whatever it
 * is told) gives each one the whole second's share, far above a thirtieth of it.
 */
async function trialCountedRate(config: VideoEncoderConfig): Promise<number | null> {
  const sizes: number[] = [];
  const done = await trial(
    { ...config, bitrate: trialBitsPerSecond },
    (chunk) => sizes.push(chunk.byteLength),
    (encoder, canvas) => {
      const ctx = canvas.getContext('2d');
      const noise = new ImageData(canvas.width, canvas.height);
      let seed = 1;
      for (let k = 0; k < noiseFrames; k++) {
        for (let i = 0; i < noise.data.length; i++) {
          seed = (seed * 1103515245 + 12345) >>> 0;
          noise.data[i] = i % 4 === 3 ? 255 : seed >>> 24;
        }
        ctx?.putImageData(noise, 0, 0);
        const frame = new VideoFrame(canvas, { timestamp: k * frameStep, duration: frameStep });
        encoder.encode(frame, { keyFrame: k === 0 });
        frame.close();
      }
    },
  );
  // The frames after the first two: the key frame and the one after it are the rate control's own.
  const later = sizes.slice(2);
  if (!done || later.length === 0) return null;
  const spent = (later.reduce((a, b) => a + b, 0) * 8) / later.length;
  return spent > (6 * trialBitsPerSecond) / framesPerSecond ? 1 : framesPerSecond;
}

export const webCodecsSupport: EncoderSupport = {
  video: (config) => asks(() => VideoEncoder.isConfigSupported(config)),
  audio: (config) => asks(() => AudioEncoder.isConfigSupported(config)),
  frameRate: (config) => (config.codec.startsWith('avc') ? trialFrameRate(config) : trialCountedRate(config)),
};

/**
 * The first pair whose two encoders both accept their configuration, or none; with the
 * frame rate its video encoder counts with when that is another than the take's.
 */
export async function chooseEncoding(
  format: VideoFormat,
  sampleRate: number,
  numberOfChannels: number,
  support: EncoderSupport = webCodecsSupport,
): Promise<EncodingChoice | null> {
  for (const choice of encodingCandidates()) {
    const [video, audio] = await Promise.all([
      support.video(videoEncoderConfig(choice, format)),
      support.audio(audioEncoderConfig(choice, sampleRate, numberOfChannels)),
    ]);
    if (!video || !audio) continue;
    if (!support.frameRate) return choice;
    const rate = await support.frameRate(videoEncoderConfig(choice, format));
    return rate && rate !== framesPerSecond ? { ...choice, encoderFrameRate: rate } : choice;
  }
  return null;
}
