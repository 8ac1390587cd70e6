// The page's side of a take made in the recording worker: it tells the worker
// what the stage shows and, for each frame of the 30-a-second grid of the audio
// clock once it is heard, the position it shows; the tapped sound goes from the
// audio thread straight to the worker.

import type { SongDocument } from '../format';
import type { EncodingChoice } from './encodings';
import type { VideoFile, VideoFormat } from './formats';
import { framesPerSecond } from './formats';
import { audioTapFor, tapChannels } from './audio-tap';
import type { AudioTap, AudioTapPoint } from './audio-tap';
import type { RecordingTarget } from './target';
import type { FromWorker, TakeScene, ToWorker } from './take-messages';
import { mark } from './marks';

export interface ActiveRecording {
  /** Ends the recording and gives the whole file. */
  stop(): Promise<VideoFile>;
  /** Settles with the error when the recording fails before it is stopped. */
  failure?: Promise<unknown>;
}

/** What the page needs of a worker; a test gives its own. */
export interface WorkerLike {
  postMessage(message: ToWorker, transfer?: Transferable[]): void;
  onmessage: ((e: MessageEvent<FromWorker>) => void) | null;
  onerror: ((e: ErrorEvent) => void) | null;
  terminate(): void;
}

// An asset of our own origin, like the audio worklet: the page's policy runs no script from a blob address.
export const makeRecordingWorker = (): WorkerLike =>
  new Worker(new URL('./video-worker.ts', import.meta.url), { type: 'module', name: 'brevino-recording' }) as unknown as WorkerLike;

// Often enough that a frame is handed over well within its own 33 ms.
const paceMs = 10;
// The engine's latency estimate never exceeds half a second.
const maxDrainMs = 600;
const probeLimitMs = 20000;

/** The worker's answers as promises; a failure or a worker that cannot run rejects what is awaited. */
function answers(worker: WorkerLike) {
  type Waiting = { type: FromWorker['type']; resolve(m: FromWorker): void; reject(e: Error): void };
  const waiting: Waiting[] = [];
  let failed: Error | null = null;
  let onFailure: (e: Error) => void = () => {};
  const failure = new Promise<Error>((resolve) => (onFailure = resolve));
  const fail = (e: Error) => {
    failed ??= e;
    onFailure(failed);
    for (const w of waiting.splice(0)) w.reject(failed);
  };
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'failed') return fail(new Error(m.message));
    const i = waiting.findIndex((w) => w.type === m.type);
    if (i >= 0) waiting.splice(i, 1)[0].resolve(m);
  };
  worker.onerror = (e) => {
    e.preventDefault?.();
    fail(new Error(`The recording worker could not run${e.message ? `: ${e.message}` : ''}`));
  };
  return {
    failure,
    next<T extends FromWorker['type']>(type: T): Promise<Extract<FromWorker, { type: T }>> {
      if (failed) return Promise.reject(failed);
      return new Promise((resolve, reject) => waiting.push({ type, resolve: resolve as (m: FromWorker) => void, reject }));
    },
  };
}

/** The encoder pair for each shape, asked in the worker that would use it; none when the worker cannot run. */
export async function probeInWorker(
  sampleRate: number,
  channels: number,
  make: () => WorkerLike = makeRecordingWorker,
): Promise<Record<VideoFormat, EncodingChoice | null>> {
  const none = { landscape: null, portrait: null };
  let worker: WorkerLike;
  try {
    worker = make();
  } catch {
    return none;
  }
  const link = answers(worker);
  let timer: ReturnType<typeof setTimeout> | undefined;
  try {
    const limit = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error('no answer')), probeLimitMs)));
    worker.postMessage({ type: 'probe', sampleRate, channels });
    return (await Promise.race([link.next('probed'), limit])).choices;
  } catch {
    return none;
  } finally {
    clearTimeout(timer);
    worker.terminate();
  }
}

export async function startWorkerRecording(
  choice: EncodingChoice,
  target: RecordingTarget,
  point: AudioTapPoint,
  startedAt: number = point.context.currentTime,
  make: () => WorkerLike = makeRecordingWorker,
  tapFor: (point: AudioTapPoint) => Promise<AudioTap> = audioTapFor,
): Promise<ActiveRecording> {
  const sampleRate = point.context.sampleRate;
  const worker = make();
  const link = answers(worker);
  const channel = new MessageChannel();
  worker.postMessage(
    { type: 'start', format: target.format, choice, sampleRate, channels: tapChannels, audio: channel.port2 },
    [channel.port2],
  );
  let sentDoc: SongDocument | null = null;
  target.scene = (scene: TakeScene) => {
    const doc = scene.doc === sentDoc ? undefined : scene.doc;
    sentDoc = scene.doc;
    worker.postMessage({ type: 'scene', doc, look: scene.look });
  };
  const tap = await tapFor(point).catch((error: unknown) => {
    worker.terminate();
    throw error;
  });
  try {
    await link.next('started');
  } catch (error) {
    worker.terminate();
    throw error;
  }

  // The timeline starts when the recording was asked for, or when the tap first takes sound if that is later.
  let zero: number | null = null;
  let next = 0;
  // Where the take ends, once stopped: what was sounded by then. The wait for it to be heard
  // must not add frames past it when its timer comes back late on a busy page.
  let end = Infinity;
  const timeOf = (k: number) => (zero ?? 0) + k / framesPerSecond;
  const pace = () => {
    if (zero === null) return;
    const heard = Math.min(point.heardTime(), end);
    const first = next;
    const positions: number[] = [];
    // The step stays outside the optional call, which would skip it for a point without positions.
    for (; timeOf(next) <= heard; next++) positions.push(point.positionAt?.(timeOf(next)) ?? 0);
    if (positions.length) worker.postMessage({ type: 'frames', first, positions });
  };
  await tap.listen(
    {
      first: (frame) => {
        zero = Math.max(startedAt, frame / sampleRate);
        worker.postMessage({ type: 'zero', frame: Math.round(zero * sampleRate) });
      },
    },
    channel.port1,
  );
  const timer = setInterval(pace, paceMs);
  let stopped = false;

  return {
    failure: link.failure.then((error) => {
      if (stopped) return new Promise<never>(() => {});
      clearInterval(timer);
      target.scene = undefined;
      void tap.stop();
      worker.terminate();
      return error;
    }),
    async stop() {
      stopped = true;
      mark('take-stop');
      try {
        // What was sounded by now is heard one output latency later: the take runs until then.
        const sounded = point.context.currentTime;
        end = sounded;
        const drainUntil = performance.now() + maxDrainMs;
        while (point.heardTime() < sounded && point.context.state === 'running' && performance.now() < drainUntil) {
          await new Promise((resolve) => setTimeout(resolve, paceMs));
        }
        clearInterval(timer);
        pace();
        mark('take-drained');
        target.scene = undefined;
        await tap.stop();
        const done = link.next('done');
        worker.postMessage({ type: 'stop', frames: next });
        const { bytes, mime, phases } = await done;
        mark('take-file', phases);
        return { type: mime, bytes };
      } finally {
        clearInterval(timer);
        worker.terminate();
      }
    },
  };
}
