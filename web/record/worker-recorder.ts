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
import { asError, errorText } from './take-messages';
import type { FromWorker, TakeScene, ToWorker } from './take-messages';
import { mark } from './marks';

/**
 * A take that failed on the way; `kept`, the start of it that still plays, when there is
 * one, and `keptSeconds`, how long that start plays, where it is known.
 */
export class TakeFailure extends Error {
  constructor(message: string, readonly kept: VideoFile | null = null, readonly keptSeconds: number | null = null) {
    super(message);
    this.name = 'TakeFailure';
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
// A take that is not under way this long after it was asked for, its tap's first block and the
// worker's encoders and muxer included, is taken as broken: the tap's first block comes one
// render quantum after a running context's start, and the worker loads and readies in a few
// seconds on a busy machine.
export const startLimitMs = 20000;
// The stop waits as long as the worker shows progress, not for a fixed time: on two busy
// processors its one encoder thread falls far behind (a 20 s take was whole 43 s after the
// pause, a long take takes far longer), but it writes a fragment (a key frame's 2 s of media)
// every few seconds all the while (at most 6.8 s apart there). Silent nine times that, it is stuck.
export const stallLimitMs = 60000;
// A take made in the worker's memory (no shell) tells nothing until it is done: its stop is
// bounded by encoding every frame of it anew, each at several times a busy machine's cost.
export const memoryFrameMs = 250;
// The writes still under way when the file is handed over carry a fragment or two, a few MB the
// shell takes in well under a second; one that hangs this long has lost the shell.
export const handLimitMs = 30000;

/** `promise`, else a rejection with `message` once `ms` have passed. */
function within<T>(promise: Promise<T>, ms: number, message: string): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error(message)), ms)));
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

/** Rejects `expired` once `ms` pass without a `feed`. */
class Watch {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private fire: () => void = () => {};
  readonly expired: Promise<never>;
  constructor(private readonly ms: number, message: string) {
    this.expired = new Promise<never>((_, reject) => (this.fire = () => reject(new Error(message))));
    this.expired.catch(() => undefined);
    this.feed();
  }
  feed(): void {
    clearTimeout(this.timer);
    this.timer = setTimeout(this.fire, this.ms);
  }
  clear(): void {
    clearTimeout(this.timer);
  }
}

// An MP4 fragment starts with its index box; the muxer writes each fragment from there.
const isFragmentStart = (bytes: Uint8Array): boolean =>
  bytes.length >= 8 && bytes[4] === 0x6d && bytes[5] === 0x6f && bytes[6] === 0x6f && bytes[7] === 0x66;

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
  progress: () => void = () => {},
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
    progress();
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
  // How far the writes reach from the start without a gap, and where MP4 fragments start.
  private reach = 0;
  private readonly fragments: number[] = [];
  constructor(
    readonly upload: ShellUpload,
    private readonly worker: WorkerLike,
    private readonly mp4 = false,
    private readonly progress: () => void = () => {},
  ) {}

  write({ position, bytes }: WriteMessage): void {
    const fragment = this.mp4 && isFragmentStart(bytes);
    const length = bytes.length;
    this.writes = this.writes.then(() =>
      this.upload.write(bytes, position).then(
        () => {
          if (fragment) this.fragments.push(position);
          if (position <= this.reach) this.reach = Math.max(this.reach, position + length);
          this.progress();
          this.worker.postMessage({ type: 'written' });
        },
        (error: unknown) => this.worker.postMessage({ type: 'unwritten', message: errorText(error) }),
      ),
    );
  }

  /**
   * How much of what reached the shell plays as it is, for a worker that can no longer say:
   * up to the last fragment start within it after the first. None of a WebM.
   */
  get playable(): number {
    let end = 0;
    for (const at of this.fragments.slice(1)) if (at <= this.reach) end = at;
    return end;
  }

  /** The file, `length` long, once every write is in; dropped when it cannot be handed over. */
  async hand(type: string, length: number): Promise<VideoFile> {
    if (this.handed) throw new Error('The take was handed over already');
    try {
      await within(this.writes, handLimitMs, `The take's last writes did not reach the shell within ${handLimitMs / 1000} s`);
      this.upload.end(length);
    } catch (error) {
      // The writes had their time: not waited for again.
      await this.release(0);
      throw asError(error);
    }
    this.handed = true;
    return { type, upload: this.upload, length };
  }

  /** Dropped unless handed out; a write that hangs is not waited for past `waitMs`. */
  async release(waitMs = handLimitMs): Promise<void> {
    if (this.handed) return;
    this.handed = true;
    await within(this.writes, waitMs, '').catch(() => undefined);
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
  // Counted from the moment the take is asked for: the tap's first block too may never come.
  const startWatch = new Watch(startLimitMs, `The recording did not start within ${startLimitMs / 1000} s`);
  const startLimit = startWatch.expired;
  let onProgress = () => {};
  const worker = make();
  const shell = openUpload();
  const file = shell ? new TakeUpload(shell, worker, choice.container === 'mp4' || /mp4/.test(choice.type), () => onProgress()) : null;
  // A take that fails keeps the start of it that plays: it is handed out with the failure.
  let kept: Promise<VideoFile | null> | null = null;
  let keptSeconds: number | null = null;
  const link = answers(
    worker,
    (m) => file?.write(m),
    (m) => {
      if (file && m.kept && !kept) {
        kept = file.hand(choice.type, m.kept);
        keptSeconds = m.keptSeconds ?? null;
      }
      return new Error(m.message);
    },
    () => onProgress(),
  );
  // What was written is kept too when the worker cannot say what plays: up to a whole fragment.
  const keptOrReleased = async (error: Error): Promise<Error> => {
    if (!kept && file && file.playable > 0) kept = file.hand(choice.type, file.playable);
    const video = kept ? await kept.catch(() => null) : null;
    await file?.release();
    return video ? new TakeFailure(error.message, video, keptSeconds) : error;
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
    [tap, zero] = await Promise.race([Promise.all([sound.tap, sound.zero.then((frame) => frame / sampleRate)]), startLimit]);
  } catch (error) {
    startWatch.clear();
    target.scene = undefined;
    worker.terminate();
    void file?.release();
    throw asError(error);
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
  try {
    await Promise.race([started, startLimit]);
  } catch (error) {
    quit();
    void file?.release();
    throw asError(error);
  } finally {
    startWatch.clear();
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
        const limitMs = file ? stallLimitMs : stallLimitMs + next * memoryFrameMs;
        const watch = new Watch(limitMs, `The recording worker made no progress for ${Math.round(limitMs / 1000)} s`);
        if (file) onProgress = () => watch.feed();
        const { bytes, length, mime, phases } = await Promise.race([done, watch.expired])
          .catch(async (error: Error) => {
            // Nothing more comes of a worker that failed or is stuck.
            worker.terminate();
            throw await keptOrReleased(error);
          })
          .finally(() => watch.clear());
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
