// Recording with the web view's media recorder, for web views without encoders
// of their own: the canvas's capture track, asked for a frame after each one is
// drawn (or captured at a fixed rate when it cannot be asked), and the engine's audio tracks.

import { framesPerSecond, videoBitsPerSecond, videoTypePreference } from './formats';
import { onVideoFrame, releaseRecordingTarget } from './target';
import type { RecordingTarget } from './target';
import type { ActiveRecording } from './worker-recorder';

export const chunkMs = 1000;

type CaptureTrack = MediaStreamTrack & { requestFrame?: () => void };

export function mediaRecorderAvailable(): boolean {
  return (
    typeof MediaRecorder !== 'undefined' &&
    typeof HTMLCanvasElement !== 'undefined' &&
    typeof HTMLCanvasElement.prototype.captureStream === 'function'
  );
}

/** The first preferred type the media recorder takes, or none. */
export function preferredRecorderType(isTypeSupported: (type: string) => boolean): string | null {
  return videoTypePreference.find((t) => isTypeSupported(t)) ?? null;
}

/** A capture track that gives frames on request, else one captured at the fixed rate. */
function captureTrack(canvas: HTMLCanvasElement): CaptureTrack {
  const requested = canvas.captureStream(0).getVideoTracks()[0] as CaptureTrack | undefined;
  if (requested && typeof requested.requestFrame === 'function') return requested;
  requested?.stop();
  const track = canvas.captureStream(framesPerSecond).getVideoTracks()[0];
  if (!track) throw new Error('The video canvas gives no capture track');
  return track;
}

const recorderError = (e: Event): Error => {
  const error = (e as Event & { error?: unknown }).error;
  if (error instanceof Error) return error;
  const text = (error as { message?: unknown } | undefined)?.message;
  return new Error(typeof text === 'string' && text ? text : 'The media recorder failed');
};

export function startMediaRecording(target: RecordingTarget, audio: MediaStream): ActiveRecording {
  const canvas = target.canvas;
  if (!canvas) throw new Error('The media recorder needs the video canvas');
  const type = preferredRecorderType((t) => MediaRecorder.isTypeSupported(t));
  const track = captureTrack(canvas);
  onVideoFrame(canvas, () => track.requestFrame?.());
  const stream = new MediaStream([track, ...audio.getAudioTracks()]);
  const recorder = new MediaRecorder(stream, type ? { mimeType: type, videoBitsPerSecond } : undefined);
  const chunks: Blob[] = [];
  recorder.ondataavailable = (e: BlobEvent) => {
    if (e.data.size > 0) chunks.push(e.data);
  };
  // Listened to from the start: a recorder that fails stops by itself, before anyone asks it to.
  let error: Error | null = null;
  let failed: (e: Error) => void = () => {};
  const failure = new Promise<Error>((resolve) => (failed = resolve));
  let stopped: () => void = () => {};
  const ended = new Promise<void>((resolve) => (stopped = resolve));
  recorder.onerror = (e: Event) => {
    error ??= recorderError(e);
    failed(error);
    // A recorder that goes on after its error is ended: the take is lost either way.
    if (recorder.state !== 'inactive') recorder.stop();
  };
  recorder.onstop = () => {
    releaseRecordingTarget(target);
    // Only the picture is ours to stop; the engine's audio goes on.
    for (const t of stream.getVideoTracks()) t.stop();
    stopped();
  };
  recorder.start(chunkMs);
  return {
    failure,
    async stop() {
      if (recorder.state !== 'inactive') recorder.stop();
      await ended;
      if (error) throw error;
      return new Blob(chunks, { type: recorder.mimeType || type || 'video/webm' });
    },
  };
}
