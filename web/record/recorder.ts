// Starting a recording: in the recording worker with the web view's own encoders
// when the probe found a pair for a preferred type, else with its media recorder
// on a canvas the stage draws.

import type { EncodingChoice } from './encodings';
import type { VideoFile, VideoFormat } from './formats';
import { mediaRecorderAvailable, startMediaRecording } from './media-recorder';
import { makeRecordingTarget, releaseRecordingTarget } from './target';
import type { RecordingTarget } from './target';
import type { AudioTapPoint } from './audio-tap';
import { audioTapFor, tapChannels } from './audio-tap';
import { probeInWorker, startWorkerRecording } from './worker-recorder';
import { catchTakeSound, takeStart } from './take-sound';
import type { TakeSound } from './take-sound';
import type { ActiveRecording } from './worker-recorder';

export interface VideoRecorder {
  /** The finished video, typed with its container's type: a take's bytes, or a media recorder's Blob. */
  stop(): Promise<VideoFile>;
  /** Settles with the error when the take fails (to start, or on the way) before it is stopped. */
  readonly failure: Promise<unknown>;
  /** The file's type, where it is known before the file is whole; none where it is not. */
  readonly type?: Promise<string | null>;
}

/** Whether this web view has the encoders, the worklet, the worker and the frames a take is made of. */
export function webCodecsAvailable(): boolean {
  return (
    typeof VideoEncoder !== 'undefined' &&
    typeof AudioEncoder !== 'undefined' &&
    typeof VideoFrame !== 'undefined' &&
    typeof AudioData !== 'undefined' &&
    typeof AudioWorkletNode !== 'undefined' &&
    typeof Worker !== 'undefined' &&
    typeof OffscreenCanvas !== 'undefined'
  );
}

type Choices = Record<VideoFormat, EncodingChoice | null>;

/** The probe of the encoder pairs, made in the worker that uses them, once per rate. */
export class EncoderProbe {
  private readonly asked = new Map<string, Promise<Choices>>();
  private known: Choices | null = null;
  private readonly listeners = new Set<() => void>();

  constructor(private readonly ask: (sampleRate: number, channels: number) => Promise<Choices> = probeInWorker) {}

  choices(sampleRate: number, channels: number): Promise<Choices> {
    const key = `${sampleRate}|${channels}`;
    let answer = this.asked.get(key);
    if (!answer) {
      answer = this.ask(sampleRate, channels).then((c) => {
        this.known = c;
        for (const l of this.listeners) l();
        return c;
      });
      this.asked.set(key, answer);
    }
    return answer;
  }

  /** Probes once the context runs: the encoders may only be asked then. */
  whenRunning(context: BaseAudioContext): void {
    const go = () => void this.choices(context.sampleRate, tapChannels);
    if (context.state === 'running') return go();
    const changed = () => {
      if (context.state !== 'running') return;
      context.removeEventListener('statechange', changed);
      go();
    };
    context.addEventListener('statechange', changed);
  }

  /** Whether a pair was found; none before the probe has answered. */
  offered(): boolean | null {
    return this.known ? !!(this.known.landscape || this.known.portrait) : null;
  }

  onAnswer(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

export const encoderProbe = new EncoderProbe();

/** True when the probe found an encoder pair (before it answered: when the encoders exist), or else a media recorder exists. */
export function isVideoRecordingSupported(probe: EncoderProbe = encoderProbe): boolean {
  const offered = probe.offered();
  return (webCodecsAvailable() && offered !== false) || mediaRecorderAvailable();
}

/** What a recording is made with; a test gives its own. */
export interface RecorderRoads {
  choose(format: VideoFormat, sampleRate: number, channels: number): Promise<EncodingChoice | null>;
  /** Starts taking the take's sound from audio-clock seconds `from`, before anything else is ready. */
  sound(point: AudioTapPoint, from: number): TakeSound;
  codec(choice: EncodingChoice, target: RecordingTarget, point: AudioTapPoint, sound: TakeSound): Promise<ActiveRecording>;
  media(target: RecordingTarget, audio: MediaStream): ActiveRecording;
  webCodecs(): boolean;
  mediaRecorder(): boolean;
}

export const webViewRoads: RecorderRoads = {
  choose: async (format, sampleRate, channels) => (await encoderProbe.choices(sampleRate, channels))[format],
  sound: (point, from) => catchTakeSound(point, from),
  codec: (choice, target, point, sound) => startWorkerRecording(choice, target, point, sound),
  media: startMediaRecording,
  webCodecs: webCodecsAvailable,
  mediaRecorder: mediaRecorderAvailable,
};

/**
 * Readies what a take needs before anything plays: the probe of the encoders once the
 * context runs, and, while recording is on, the sound tap, so a take starts with the
 * sound being heard at that moment, not one output latency later.
 */
export function prepareVideoRecording(point: AudioTapPoint | undefined, record = true, probe: EncoderProbe = encoderProbe): void {
  if (!point || !webCodecsAvailable()) return;
  probe.whenRunning(point.context);
  if (record) audioTapFor(point).catch((error: unknown) => console.warn('the recording tap could not be made', error));
}

async function startRoad(
  format: VideoFormat,
  audio: MediaStream,
  point: AudioTapPoint | undefined,
  roads: RecorderRoads,
): Promise<{ target: RecordingTarget; take: ActiveRecording }> {
  if (point && roads.webCodecs()) {
    // The sound is taken from now on: the probe's answer and the worker may come late.
    const sound = roads.sound(point, takeStart(point.context.currentTime, point.playedFrom?.()));
    const choice = await roads.choose(format, point.context.sampleRate, tapChannels).catch((error: unknown) => {
      sound.release();
      throw error;
    });
    if (choice) {
      const target = makeRecordingTarget(format, false);
      try {
        return { target, take: await roads.codec(choice, target, point, sound) };
      } catch (error) {
        sound.release();
        releaseRecordingTarget(target);
        throw error;
      }
    }
    sound.release();
  }
  if (roads.mediaRecorder()) {
    const target = makeRecordingTarget(format);
    try {
      return { target, take: roads.media(target, audio) };
    } catch (error) {
      releaseRecordingTarget(target);
      throw error;
    }
  }
  throw new Error('This web view cannot record video');
}

/**
 * Starts recording the stage in `format` with the engine's sound: `audio` is its
 * stream tap, `point` where its samples can be taken one by one.
 */
export function startVideoRecorder(
  format: VideoFormat,
  audio: MediaStream,
  point?: AudioTapPoint,
  roads: RecorderRoads = webViewRoads,
): VideoRecorder {
  const road = startRoad(format, audio, point, roads);
  // A take that cannot start is told at once; so is one that fails on the way.
  const failure = road.then(
    ({ target, take }) =>
      take.failure?.then((error) => {
        releaseRecordingTarget(target);
        return error;
      }) ?? new Promise<never>(() => {}),
    (error: unknown) => error,
  );
  return {
    failure,
    type: road.then(
      ({ take }) => take.type ?? null,
      () => null,
    ),
    async stop() {
      const { target, take } = await road;
      try {
        return await take.stop();
      } finally {
        releaseRecordingTarget(target);
      }
    },
  };
}
