// The page's side of a take made in the recording worker: it tells the worker
// what the stage shows and, for each frame of the 30-a-second grid of the audio
// clock once it is heard, the position it shows; the tapped sound goes from the
// audio thread straight to the worker, from the take's first moment on.

import type { SongDocument } from '../format';
import { openShellUpload } from '../platform';
import type { ShellUpload } from '../platform';
import type { EncodingChoice } from './encodings';
import type { VideoFile, VideoFormat } from './formats';
import { framesPerSecond } from './formats';
import { tapChannels } from './audio-tap';
import type { AudioTap, AudioTapPoint } from './audio-tap';
import type { TakeSound } from './take-sound';
import type { RecordingTarget } from './target';
import { errorText } from './take-messages';
import type { FromWorker, TakeScene, ToWorker } from './take-messages';
import { mark } from './marks';

/** A take that failed on the way; `kept`, the start of it that still plays, when there is one. */
export class TakeFailure extends Error {
  constructor(message: string, readonly kept: VideoFile | null = null) {
    super(message);
  }
}

export interface ActiveRecording {
  /** Ends the recording and gives the whole file. */
  stop(): Promise<VideoFile>;
  /** Settles with the error when the recording fails before it is stopped. */
  failure?: Promise<unknown>;
  /** The file's type, where it is known before the file is whole. */
  readonly type?: string;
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
// A worker that loads, readies its encoders and the muxer slower than this on a busy machine is taken as broken.
export const startLimitMs = 20000;

type WriteMessage = Extract<FromWorker, { type: 'write' }>;
type FailedMessage = Extract<FromWorker, { type: 'failed' }>;

/**
 * The worker's answers as promises; a failure or a worker that cannot run rejects what is
 * awaited, with what `failure` makes of the worker's message. Writes go to `write`.
 */
function answers(
  worker: WorkerLike,
  write: (m: WriteMessage) => void = () => {},
  failure: (m: FailedMessage) => Error = (m) => new Error(m.message),
) {
  type Waiting = { type: FromWorker['type']; resolve(m: FromWorker): void; reject(e: Error): void };
  const waiting: Waiting[] = [];
  let failed: Error | null = null;
  let onFailure: (e: Error) => void = () => {};
  const failing = new Promise<Error>((resolve) => (onFailure = resolve));
  const fail = (e: Error) => {
    failed ??= e;
    onFailure(failed);
    for (const w of waiting.splice(0)) w.reject(failed);
  };
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'write') return write(m);
    if (m.type === 'failed') return fail(failure(m));
    const i = waiting.findIndex((w) => w.type === m.type);
    if (i >= 0) waiting.splice(i, 1)[0].resolve(m);
  };
  worker.onerror = (e) => {
    e.preventDefault?.();
    fail(new Error(`The recording worker could not run${e.message ? `: ${e.message}` : ''}`));
  };
  return {
    failure: failing,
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

/**
 * The take's file as the shell takes it: the worker's writes, one at a time, each answered
 * once the shell has it. What is not handed out at the end is dropped.
 */
class TakeUpload {
  // The writes so far, in order; settled once the last one is.
  private writes: Promise<void> = Promise.resolve();
  private handed = false;
  constructor(readonly upload: ShellUpload, private readonly worker: WorkerLike) {}

  write({ position, bytes }: WriteMessage): void {
    this.writes = this.writes.then(() =>
      this.upload.write(bytes, position).then(
        () => this.worker.postMessage({ type: 'written' }),
        (error: unknown) => this.worker.postMessage({ type: 'unwritten', message: errorText(error) }),
      ),
    );
  }

  /** The file, `length` long, once every write is in. */
  async hand(type: string, length: number): Promise<VideoFile> {
    await this.writes;
    this.handed = true;
    this.upload.end(length);
    return { type, upload: this.upload, length };
  }

  /** Dropped unless handed out. */
  async release(): Promise<void> {
    if (this.handed) return;
    this.handed = true;
    await this.writes;
    await this.upload.drop().catch(() => undefined);
  }
}

export async function startWorkerRecording(
  choice: EncodingChoice,
  target: RecordingTarget,
  point: AudioTapPoint,
  sound: TakeSound,
  make: () => WorkerLike = makeRecordingWorker,
  openUpload: () => ShellUpload | null = openShellUpload,
): Promise<ActiveRecording> {
  const sampleRate = point.context.sampleRate;
  const worker = make();
  const shell = openUpload();
  const file = shell ? new TakeUpload(shell, worker) : null;
  // A take that fails keeps the start of it that plays: it is handed out with the failure.
  let kept: Promise<VideoFile | null> = Promise.resolve(null);
  const link = answers(
    worker,
    (m) => file?.write(m),
    (m) => {
      if (file && m.kept) kept = file.hand(choice.type, m.kept);
      return new Error(m.message);
    },
  );
  const keptOrReleased = async (error: Error): Promise<Error> => {
    const video = await kept.catch(() => null);
    await file?.release();
    return video ? new TakeFailure(error.message, video) : error;
  };
  worker.postMessage(
    {
      type: 'start',
      format: target.format,
      choice,
      sampleRate,
      channels: tapChannels,
      audio: sound.port,
      sink: file ? 'page' : 'memory',
    },
    [sound.port],
  );
  // Asked for at once: the worker may start while the tap is still being made, and an
  // answer that comes with nobody waiting for it is not kept.
  const started = link.next('started');
  started.catch(() => undefined);
  let sentDoc: SongDocument | null = null;
  target.scene = (scene: TakeScene) => {
    const doc = scene.doc === sentDoc ? undefined : scene.doc;
    sentDoc = scene.doc;
    worker.postMessage({ type: 'scene', doc, look: scene.look });
  };
  let zero: number;
  let tap: AudioTap;
  try {
    [tap, zero] = await Promise.all([sound.tap, sound.zero.then((frame) => frame / sampleRate)]);
  } catch (error) {
    target.scene = undefined;
    worker.terminate();
    void file?.release();
    throw error;
  }
  worker.postMessage({ type: 'zero', frame: Math.round(zero * sampleRate) });
  mark('take-start', { at: zero, position: point.positionAt?.(zero) ?? 0 });

  let next = 0;
  const timeOf = (k: number) => zero + k / framesPerSecond;
  // Every frame of the grid up to `until`, at the position it shows: a page that comes
  // back late sends all it missed, which the worker draws from the plan all the same.
  const pace = (until: number) => {
    const first = next;
    const positions: number[] = [];
    // The step stays outside the optional call, which would skip it for a point without positions.
    for (; timeOf(next) <= until; next++) positions.push(point.positionAt?.(timeOf(next)) ?? 0);
    if (positions.length) worker.postMessage({ type: 'frames', first, positions });
  };
  // Frames go to the worker from now on, even before it has started: it draws them once it has.
  // Once stopped, where the take ends: a drain whose timer comes back late adds no frame past it.
  let end = Infinity;
  const timer = setInterval(() => pace(Math.min(point.heardTime(), end)), paceMs);
  const quit = () => {
    clearInterval(timer);
    target.scene = undefined;
    void tap.stop();
    worker.terminate();
  };
  const quitAndRelease = () => {
    quit();
    void file?.release();
  };
  let limit: ReturnType<typeof setTimeout> | undefined;
  try {
    await Promise.race([
      started,
      new Promise<never>((_, reject) => {
        limit = setTimeout(() => reject(new Error(`The recording did not start within ${startLimitMs / 1000} s`)), startLimitMs);
      }),
    ]);
  } catch (error) {
    quitAndRelease();
    throw error;
  } finally {
    clearTimeout(limit);
  }
  let stopped = false;

  return {
    type: choice.type,
    failure: link.failure.then((error) => {
      if (stopped) return new Promise<never>(() => {});
      quit();
      return keptOrReleased(error);
    }),
    async stop() {
      stopped = true;
      mark('take-stop');
      try {
        // The take ends where the run was paused (a busy page stops it later), else at what was
        // sounded by now; that is heard one output latency later, and the drain waits for it.
        end = Math.max(zero, Math.min(point.context.currentTime, point.playedUntil?.() ?? Infinity));
        const drainUntil = performance.now() + maxDrainMs;
        while (point.heardTime() < end && point.context.state === 'running' && performance.now() < drainUntil) {
          await new Promise((resolve) => setTimeout(resolve, paceMs));
        }
        clearInterval(timer);
        // The frames up to the end, heard out or not: their positions are known.
        pace(end);
        mark('take-drained', { at: end, frames: next });
        target.scene = undefined;
        await tap.stop();
        const done = link.next('done');
        worker.postMessage({ type: 'stop', frames: next });
        const { bytes, length, mime, phases } = await done.catch(async (error: Error) => {
          throw await keptOrReleased(error);
        });
        const video = file ? await file.hand(mime, length) : bytes ? { type: mime, bytes } : null;
        if (!video) throw new Error('The recording worker gave no file');
        mark('take-file', phases);
        return video;
      } finally {
        clearInterval(timer);
        worker.terminate();
        void file?.release();
      }
    },
  };
}
