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
import { tapChannels } from './audio-tap';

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
  codec(choice: EncodingChoice, target: RecordingTarget, point: AudioTapPoint): Promise<ActiveRecording>;
  media(target: RecordingTarget, audio: MediaStream): ActiveRecording;
  webCodecs(): boolean;
  mediaRecorder(): boolean;
}

export const webViewRoads: RecorderRoads = {
  choose: (format, sampleRate, channels) => chooseEncoding(format, sampleRate, channels),
  codec: startCodecRecording,
  media: startMediaRecording,
  webCodecs: webCodecsAvailable,
  mediaRecorder: mediaRecorderAvailable,
};

async function startRoad(
  format: VideoFormat,
  target: RecordingTarget,
  audio: MediaStream,
  point: AudioTapPoint | undefined,
  roads: RecorderRoads,
): Promise<ActiveRecording> {
  if (point && roads.webCodecs()) {
    // The context runs by now: the encoders are asked only after it has started.
    const choice = await roads.choose(format, point.context.sampleRate, tapChannels);
    encodersOffered = choice !== null;
    if (choice) return roads.codec(choice, target, point);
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
