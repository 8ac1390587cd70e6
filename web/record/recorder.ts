// Starting a recording: the target canvas at once, then the web view's own
// encoders when they offer a pair for a preferred type, else its media recorder.

import { chooseEncoding } from './encodings';
import type { EncodingChoice } from './encodings';
import type { VideoFormat } from './formats';
import { startCodecRecording } from './codec-recorder';
import type { ActiveRecording } from './codec-recorder';
import { mediaRecorderAvailable, startMediaRecording } from './media-recorder';
import { makeRecordingTarget, releaseRecordingTarget } from './target';
import type { RecordingTarget } from './target';
import type { AudioTapPoint } from './audio-tap';
import { audioTapFor, tapChannels } from './audio-tap';

export interface VideoRecorder {
  /** The finished video as one Blob typed with its container's type. */
  stop(): Promise<Blob>;
}

/** Whether this web view has the encoders, the worklet and the frames a recording is made of. */
export function webCodecsAvailable(): boolean {
  return (
    typeof VideoEncoder !== 'undefined' &&
    typeof AudioEncoder !== 'undefined' &&
    typeof VideoFrame !== 'undefined' &&
    typeof AudioData !== 'undefined' &&
    typeof AudioWorkletNode !== 'undefined'
  );
}

// Learnt at the first recording: the encoders may only be asked once the audio runs.
let encodersOffered: boolean | null = null;

/** True when an encoder pair is offered (or, before the first recording, the encoders exist), or else a media recorder and canvas capture exist. */
export function isVideoRecordingSupported(): boolean {
  return (webCodecsAvailable() && encodersOffered !== false) || mediaRecorderAvailable();
}

/** What a recording is made with; a test gives its own. */
export interface RecorderRoads {
  choose(format: VideoFormat, sampleRate: number, channels: number): Promise<EncodingChoice | null>;
  /** `startedAt`: audio-clock seconds when the recording was asked for. */
  codec(choice: EncodingChoice, target: RecordingTarget, point: AudioTapPoint, startedAt: number): Promise<ActiveRecording>;
  media(target: RecordingTarget, audio: MediaStream): ActiveRecording;
  webCodecs(): boolean;
  mediaRecorder(): boolean;
}

// The web view's answers do not change while the page lives: asked once per shape and rate.
const choices = new Map<string, Promise<EncodingChoice | null>>();
function cachedChoice(format: VideoFormat, sampleRate: number, channels: number): Promise<EncodingChoice | null> {
  const key = `${format}|${sampleRate}|${channels}`;
  let choice = choices.get(key);
  if (!choice) choices.set(key, (choice = chooseEncoding(format, sampleRate, channels)));
  return choice;
}

export const webViewRoads: RecorderRoads = {
  choose: cachedChoice,
  codec: startCodecRecording,
  media: startMediaRecording,
  webCodecs: webCodecsAvailable,
  mediaRecorder: mediaRecorderAvailable,
};

/**
 * Readies the sound tap while recording is on, before anything plays: a recording then
 * starts with the sound being heard at that moment, not one output latency later.
 */
export function prepareVideoRecording(point: AudioTapPoint | undefined): void {
  if (!point || !webCodecsAvailable()) return;
  audioTapFor(point).catch((error: unknown) => console.warn('the recording tap could not be made', error));
}

async function startRoad(
  format: VideoFormat,
  target: RecordingTarget,
  audio: MediaStream,
  point: AudioTapPoint | undefined,
  roads: RecorderRoads,
): Promise<ActiveRecording> {
  if (point && roads.webCodecs()) {
    const startedAt = point.context.currentTime;
    // The context runs by now: the encoders are asked only after it has started.
    const choice = await roads.choose(format, point.context.sampleRate, tapChannels);
    encodersOffered = choice !== null;
    if (choice) return roads.codec(choice, target, point, startedAt);
  }
  if (roads.mediaRecorder()) return roads.media(target, audio);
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
  const target = makeRecordingTarget(format);
  const road = startRoad(format, target, audio, point, roads);
  // A start that failed is reported when the recording is stopped.
  road.catch(() => releaseRecordingTarget(target.canvas));
  return {
    async stop() {
      try {
        return await (await road).stop();
      } finally {
        releaseRecordingTarget(target.canvas);
      }
    },
  };
}
