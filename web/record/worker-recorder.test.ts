import { afterEach, describe, expect, it, vi } from 'vitest';
import { TakeFailure, handLimitMs, memoryFrameMs, stallLimitMs, startLimitMs, startWorkerRecording } from './worker-recorder';
import type { ShellUpload } from '../platform';
import type { FromWorker } from './take-messages';
import { catchTakeSound, takeStart } from './take-sound';
import type { WorkerLike } from './worker-recorder';
import type { AudioTap, AudioTapPoint } from './audio-tap';
import type { EncodingChoice } from './encodings';
import type { RecordingTarget } from './target';
import type { ToWorker } from './take-messages';
import type { TakeSound } from './take-sound';

/** A worker that starts after `startMs` and finishes at once and keeps the frames it is sent; 'done' answers the stop that waits for it. */
function fakeWorker(startMs = 0) {
  const frames: number[] = [];
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(m: ToWorker) {
      const answer = (data: unknown) => worker.onmessage?.({ data } as MessageEvent);
      // Later, as a worker answers: the page first sets up the tap.
      if (m.type === 'start') setTimeout(() => answer({ type: 'started' }), startMs);
      if (m.type === 'frames') frames.push(...m.positions);
      if (m.type === 'stop') answer({ type: 'done', bytes: new Uint8Array(0), mime: 'video/mp4', phases: { frames: 0, flush: 0, mux: 0 } });
    },
  };
  return { worker, frames };
}

// The tap hands over sound from the audio clock's zero.
const tap: AudioTap = {
  async listen(listener) {
    listener.first(0);
  },
  async stop() {},
};
const sound = (): TakeSound => ({ port: {} as MessagePort, tap: Promise.resolve(tap), zero: Promise.resolve(0), release() {} });

afterEach(() => {
  vi.useRealTimers();
});

describe('the end of a take', () => {
  it.each([
    ['the wait to hear it out comes back on time', 0],
    ['the wait comes back 0.4 s late, as on a busy page', 0.4],
  ])('ends where the pause sounded: %s', async (_what, late) => {
    const clock = { now: 0, heardLag: 0.1 };
    const point = {
      context: { sampleRate: 48000, state: 'running', get currentTime() { return clock.now; } },
      node: {},
      heardTime: () => clock.now - clock.heardLag,
    } as unknown as AudioTapPoint;
    const { worker, frames } = fakeWorker();
    const take = await startWorkerRecording({} as EncodingChoice, { format: 'landscape' } as RecordingTarget, point, sound(), () => worker);
    vi.useFakeTimers();
    clock.now = 2;
    await vi.advanceTimersByTimeAsync(20);
    const stopped = take.stop();
    // What the pause sounded at 2 s is heard 0.1 s later; the drain's timer sees it only `late` after that.
    clock.now = 2.1 + late;
    await vi.advanceTimersByTimeAsync(20);
    await stopped;
    // Frames at 0, 1/30 … 2 s.
    expect(frames).toHaveLength(61);
  });
});

describe('the start of a take', () => {
  const point = (clock: { now: number }) =>
    ({
      context: { sampleRate: 48000, state: 'running', get currentTime() { return clock.now; } },
      node: {},
      heardTime: () => clock.now,
      positionAt: (t: number) => t,
    }) as unknown as AudioTapPoint;

  it('a worker that starts 3 s late still gets every frame from the zero on', async () => {
    vi.useFakeTimers();
    const clock = { now: 0 };
    const { worker, frames } = fakeWorker(3000);
    const started = startWorkerRecording({} as EncodingChoice, { format: 'landscape' } as RecordingTarget, point(clock), sound(), () => worker);
    for (let ms = 0; ms < 4000; ms += 10) {
      clock.now = ms / 1000;
      await vi.advanceTimersByTimeAsync(10);
    }
    clock.now = 4;
    await (await started).stop();
    expect(frames).toHaveLength(4 * 30 + 1);
    expect(frames.slice(0, 3)).toEqual([0, 1 / 30, 2 / 30]);
  });

  it('a worker that starts before the tap has its first sample is heard as started', async () => {
    vi.useFakeTimers();
    const { worker } = fakeWorker();
    let first: (frame: number) => void = () => {};
    const late: TakeSound = { ...sound(), zero: new Promise<number>((resolve) => (first = resolve)) };
    const started = startWorkerRecording({} as EncodingChoice, { format: 'landscape' } as RecordingTarget, point({ now: 0 }), late, () => worker);
    // The worker's 'started' comes first, the tap's first sample a second later.
    await vi.advanceTimersByTimeAsync(1000);
    first(0);
    const settled = expect(started).resolves.toBeDefined();
    await vi.advanceTimersByTimeAsync(startLimitMs + 10);
    await settled;
  });

  it.each([
    ['tells it cannot start (its muxer refused)', { type: 'failed', message: 'the muxer cannot start' }, 'the muxer cannot start'],
    ['never answers', null, 'did not start within 20 s'],
  ])('a worker that %s fails the take within the start limit', async (_what, reply, message) => {
    vi.useFakeTimers();
    let terminated = false;
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate: () => void (terminated = true),
      postMessage(m: ToWorker) {
        if (m.type === 'start' && reply) setTimeout(() => worker.onmessage?.({ data: reply } as MessageEvent), 5);
      },
    };
    const started = startWorkerRecording({} as EncodingChoice, { format: 'landscape' } as RecordingTarget, point({ now: 0 }), sound(), () => worker);
    const settled = expect(started).rejects.toThrow(message);
    await vi.advanceTimersByTimeAsync(startLimitMs + 10);
    await settled;
    expect(terminated).toBe(true);
  });
});

describe('where a take starts', () => {
  it.each([
    ['the run began just before it was asked for', 10, 9.8, 9.8],
    ['a busy page asked 3 s after the run began', 10, 7, 7],
    ['recording switched on long after the run began', 60, 10, 60],
    ['a run not yet known', 10, undefined, 10],
    ["the run's first sound still ahead, as in a fresh context", 0.55, 1.26, 1.26],
  ])('%s', (_what, asked, playedFrom, want) => {
    expect(takeStart(asked, playedFrom)).toBe(want);
  });

  it.each([
    ['the tap held sound from before the start', 1000, 48000],
    ['the tap was made after the start: its first sample', 60000, 60000],
  ])('%s', async (_what, first, want) => {
    const held: AudioTap = { listen: async (l) => l.first(first), stop: async () => {} };
    const taken = catchTakeSound({ context: { sampleRate: 48000 } } as AudioTapPoint, 1, async () => held);
    await expect(taken.zero).resolves.toBe(want);
    taken.release();
  });
});

/** An upload that keeps its writes; `refuse` fails the write at that position with the disk's message. */
function fakeUpload(refuse = -1) {
  const log: string[] = [];
  const written: { position: number; bytes: number[] }[] = [];
  let inFlight = 0;
  let most = 0;
  const upload: ShellUpload = {
    async write(bytes, position) {
      most = Math.max(most, ++inFlight);
      // Answered later, as the shell does.
      await new Promise((r) => setTimeout(r, 3));
      inFlight--;
      if (position === refuse) throw new Error('invalid upload: cannot store the chunk (No space left on device)');
      written.push({ position, bytes: [...bytes] });
    },
    end: (length) => void log.push(`end ${length}`),
    drop: async () => void log.push('drop'),
  };
  return { upload, log, written, most: () => most };
}

/** A worker that starts at once; at the stop it sends `writes` all at once, then, once each was answered, `last`. */
function writingWorker(writes: [number, number[]][], last: (answers: ToWorker[]) => FromWorker) {
  const answers: ToWorker[] = [];
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(m: ToWorker) {
      const tell = (data: FromWorker) => worker.onmessage?.({ data } as MessageEvent);
      if (m.type === 'start') setTimeout(() => tell({ type: 'started' }), 0);
      if (m.type === 'written' || m.type === 'unwritten') {
        answers.push(m);
        if (answers.length === writes.length) tell(last(answers));
      }
      if (m.type === 'stop')
        for (const [position, bytes] of writes) tell({ type: 'write', position, bytes: Uint8Array.from(bytes) });
    },
  };
  return { worker, answers };
}

describe('a take the shell takes as it is made', () => {
  const point = {
    context: { sampleRate: 48000, state: 'running', currentTime: 0 },
    node: {},
    heardTime: () => 0,
  } as unknown as AudioTapPoint;
  const choice = { type: 'video/mp4;codecs=avc1,mp4a.40.2' } as EncodingChoice;
  const start = (worker: WorkerLike, upload: ShellUpload) =>
    startWorkerRecording(choice, { format: 'landscape' } as RecordingTarget, point, sound(), () => worker, () => upload);
  const done = { type: 'done', length: 9, mime: choice.type, phases: { frames: 0, flush: 0, mux: 0 } } as const;

  it("goes to the upload write by write, in the worker's order and whole, one at a time; the take is the upload", async () => {
    const up = fakeUpload();
    const { worker, answers } = writingWorker(
      [
        [0, [1, 2, 3, 4]],
        [4, [5, 6, 7]],
        [1, [9]],
        [7, [8, 9]],
      ],
      () => done,
    );
    const take = await start(worker, up.upload);
    const video = await take.stop();
    expect(up.written).toEqual([
      { position: 0, bytes: [1, 2, 3, 4] },
      { position: 4, bytes: [5, 6, 7] },
      { position: 1, bytes: [9] },
      { position: 7, bytes: [8, 9] },
    ]);
    expect(up.most()).toBe(1);
    expect(answers).toEqual(Array(4).fill({ type: 'written' }));
    expect(video).toEqual({ type: choice.type, upload: up.upload, length: 9 });
    expect(up.log).toEqual(['end 9']);  // handed out, never dropped
  });

  it.each([
    ['what played of it is kept', 4, ['end 4'], { type: choice.type, length: 4 }],
    ['nothing of it plays', undefined, ['drop'], null],
  ])('a write that fails ends the take as failed with its message: %s', async (_what, kept, log, video) => {
    const up = fakeUpload(4);
    const { worker, answers } = writingWorker(
      [
        [0, [1, 2, 3, 4]],
        [4, [5, 6, 7]],
      ],
      (a) => ({ type: 'failed', message: (a[1] as { message: string }).message, ...(kept ? { kept } : {}) }),
    );
    const take = await start(worker, up.upload);
    const failure = take.stop();
    await expect(failure).rejects.toThrow('No space left on device');
    expect(answers[1]).toEqual({ type: 'unwritten', message: 'invalid upload: cannot store the chunk (No space left on device)' });
    const error = await failure.catch((e: unknown) => e);
    expect(up.log).toEqual(log);
    if (video) {
      expect(error).toBeInstanceOf(TakeFailure);
      expect((error as TakeFailure).kept).toMatchObject(video);
      expect((error as TakeFailure).kept).toHaveProperty('upload', up.upload);
    } else {
      expect((error as TakeFailure).kept ?? null).toBeNull();
    }
  });

  it('a take that fails on the way, before the stop, is told with what of it plays', async () => {
    const up = fakeUpload();
    const { worker } = writingWorker([], () => done);
    const take = await start(worker, up.upload);
    worker.onmessage?.({ data: { type: 'failed', message: 'the encoder broke', kept: 1234 } } as MessageEvent);
    const error = await take.failure;
    expect(error).toBeInstanceOf(TakeFailure);
    expect((error as TakeFailure).message).toBe('the encoder broke');
    expect((error as TakeFailure).kept).toEqual({ type: choice.type, upload: up.upload, length: 1234 });
  });

  it.each([
    ['it cannot start', { type: 'failed', message: 'the muxer cannot start' }],
    ['its worker cannot run', null],
  ])('a take cancelled because %s releases its upload', async (_what, reply) => {
    vi.useFakeTimers();
    const up = fakeUpload();
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate() {},
      postMessage(m: ToWorker) {
        if (m.type !== 'start') return;
        setTimeout(() => (reply ? worker.onmessage?.({ data: reply } as MessageEvent) : worker.onerror?.({ message: 'gone' } as ErrorEvent)), 5);
      },
    };
    const started = start(worker, up.upload);
    const settled = expect(started).rejects.toThrow();
    await vi.advanceTimersByTimeAsync(startLimitMs + 10);
    await settled;
    await vi.waitFor(() => expect(up.log).toEqual(['drop']));
  });
});

describe('every wait of a take has an end', () => {
  const point = {
    context: { sampleRate: 48000, state: 'running', currentTime: 0 },
    node: {},
    heardTime: () => 0,
  } as unknown as AudioTapPoint;
  const choice = { type: 'video/mp4;codecs=avc1,mp4a.40.2', container: 'mp4' } as EncodingChoice;
  // Bytes that start an MP4 fragment (its index box), and others.
  const fragment = (n: number) => [0, 0, 0, n, 0x6d, 0x6f, 0x6f, 0x66, ...Array<number>(n - 8).fill(7)];
  const media = (n: number) => Array<number>(n).fill(1);
  type Tell = (m: FromWorker) => void;

  /** A worker that starts at once; after the stop `afterStop` speaks for it, on the fake clock. */
  function scriptedWorker(afterStop: (tell: Tell) => void) {
    let terminated = false;
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate: () => void (terminated = true),
      postMessage(m: ToWorker) {
        const tell: Tell = (data) => {
          if (!terminated) worker.onmessage?.({ data } as MessageEvent);
        };
        if (m.type === 'start') setTimeout(() => tell({ type: 'started' }), 0);
        if (m.type === 'stop') afterStop(tell);
      },
    };
    return { worker, terminated: () => terminated };
  }
  const done = (length: number): FromWorker => ({ type: 'done', length, mime: choice.type, phases: { frames: 0, flush: 0, mux: 0 } });
  /** Writes of `sizes`' bytes, one after another from position 0, `everyMs` apart; then `last`, if any. */
  const writesEvery = (everyMs: number, chunks: number[][], last?: (length: number) => FromWorker) => (tell: Tell) => {
    let position = 0;
    chunks.forEach((bytes, i) => {
      const at = position;
      setTimeout(() => tell({ type: 'write', position: at, bytes: Uint8Array.from(bytes) }), (i + 1) * everyMs);
      position += bytes.length;
    });
    if (last) setTimeout(() => tell(last(position)), (chunks.length + 1) * everyMs);
  };

  /** Runs the fake clock a second at a time until `p` settles; the seconds it took, and how. */
  async function settle<T>(p: Promise<T>, limitS = 3600) {
    let outcome: { value?: T; error?: unknown } | null = null;
    p.then(
      (value) => (outcome = { value }),
      (error: unknown) => (outcome = { error }),
    );
    const from = Date.now();
    for (let s = 0; s < limitS && !outcome; s++) await vi.advanceTimersByTimeAsync(1000);
    return { seconds: (Date.now() - from) / 1000, outcome: outcome as { value?: T; error?: unknown } | null };
  }

  const stall = stallLimitMs / 1000;
  it.each([
    ['a worker that never answers the stop', true, () => {}, stall, 'made no progress for 60 s'],
    ['a worker whose backlog takes 5 minutes, a fragment every 20 s', true, writesEvery(20000, Array.from({ length: 14 }, () => fragment(16)), done), 300, null],
    ['a worker that writes for a minute, then falls silent', true, writesEvery(20000, [media(8), fragment(16), fragment(16)]), 60 + stall, 'made no progress for 60 s'],
    // 30 frames paced before the stop: its bound is the stall's plus each frame's encoding anew.
    ['a take made in memory whose worker never answers', false, () => {}, stall + (30 * memoryFrameMs) / 1000, 'made no progress for 68 s'],
  ])('the stop: %s', async (_what, shell, afterStop, seconds, message) => {
    vi.useFakeTimers();
    const up = fakeUpload();
    const { worker, terminated } = scriptedWorker(afterStop);
    const clock = { now: 0 };
    const paced = { ...point, context: { ...point.context, get currentTime() { return clock.now; } }, heardTime: () => clock.now } as unknown as AudioTapPoint;
    const started = startWorkerRecording(choice, { format: 'landscape' } as RecordingTarget, paced, sound(), () => worker, () => (shell ? up.upload : null));
    await vi.advanceTimersByTimeAsync(10);
    const take = await started;
    clock.now = 29 / 30;
    await vi.advanceTimersByTimeAsync(20);
    const { seconds: took, outcome } = await settle(take.stop());
    expect(outcome).not.toBeNull();
    expect(took).toBeGreaterThanOrEqual(seconds - 1);
    expect(took).toBeLessThanOrEqual(seconds + 2);
    if (message) {
      expect(outcome?.error).toBeInstanceOf(Error);
      expect((outcome?.error as Error).message).toContain(message);
      expect(terminated()).toBe(true);
    } else {
      expect(outcome?.error).toBeUndefined();
    }
  });

  it('a stuck worker keeps what reached the shell up to a whole fragment, its length not known', async () => {
    vi.useFakeTimers();
    const up = fakeUpload();
    // The head, two whole fragments, and the start of a third that never ends.
    const { worker } = scriptedWorker(writesEvery(1000, [media(8), fragment(16), fragment(16), fragment(12)]));
    const take = await (async () => {
      const started = startWorkerRecording(choice, { format: 'landscape' } as RecordingTarget, point, sound(), () => worker, () => up.upload);
      await vi.advanceTimersByTimeAsync(10);
      return started;
    })();
    const { outcome } = await settle(take.stop());
    const error = outcome?.error as TakeFailure;
    expect(error).toBeInstanceOf(TakeFailure);
    expect(error.message).toContain('made no progress');
    // Up to the start of the last fragment that reached the shell: the ones before it are whole.
    expect(error.kept).toEqual({ type: choice.type, upload: up.upload, length: 40 });
    expect(error.keptSeconds).toBeNull();
    expect(up.log).toEqual(['end 40']);
  });

  type Shell = 'tap never gives a block' | 'tap fails with a bare text' | 'worker never starts';
  it.each<[Shell, string]>([
    ['tap never gives a block', 'did not start within 20 s'],
    ['tap fails with a bare text', 'no worklet'],
    ['worker never starts', 'did not start within 20 s'],
  ])('the start, when the %s, fails with an Error within the start limit and drops the upload', async (what, message) => {
    vi.useFakeTimers();
    const up = fakeUpload();
    let terminated = false;
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate: () => void (terminated = true),
      postMessage(m: ToWorker) {
        if (m.type === 'start' && what !== 'worker never starts') setTimeout(() => worker.onmessage?.({ data: { type: 'started' } } as MessageEvent), 5);
      },
    };
    const tapLate: TakeSound = {
      ...sound(),
      zero: what === 'tap never gives a block' ? new Promise<number>(() => {}) : Promise.resolve(0),
      tap: what === 'tap fails with a bare text' ? Promise.reject('no worklet') : Promise.resolve(tap),
    };
    tapLate.tap.catch(() => undefined);
    const { seconds, outcome } = await settle(startWorkerRecording(choice, { format: 'landscape' } as RecordingTarget, point, tapLate, () => worker, () => up.upload));
    expect(outcome?.error).toBeInstanceOf(Error);
    expect((outcome?.error as Error).message).toContain(message);
    expect(seconds).toBeLessThanOrEqual(startLimitMs / 1000 + 1);
    expect(terminated).toBe(true);
    await vi.waitFor(() => expect(up.log).toEqual(['drop']));
  });

  type Hand = 'end refuses with a bare text' | 'a write never settles';
  it.each<[Hand, string, number]>([
    ['end refuses with a bare text', 'end: expected a length within what was written', 0],
    ['a write never settles', 'did not reach the shell within 30 s', handLimitMs / 1000],
  ])('the hand-over, when %s, fails with an Error, and the upload is dropped', async (what, message, seconds) => {
    vi.useFakeTimers();
    const log: string[] = [];
    const upload: ShellUpload = {
      write: (_bytes, position) => (what === 'a write never settles' && position > 0 ? new Promise(() => {}) : Promise.resolve()),
      end: (length) => {
        log.push(`end ${length}`);
        // The bridge's own words, as it throws them.
        if (what === 'end refuses with a bare text') throw 'end: expected a length within what was written';
      },
      drop: async () => void log.push('drop'),
    };
    // The worker's last write may still be on its way to the shell when the worker is done.
    const { worker } = scriptedWorker((tell) => {
      tell({ type: 'write', position: 0, bytes: Uint8Array.from(media(8)) });
      tell({ type: 'write', position: 8, bytes: Uint8Array.from(fragment(16)) });
      tell(done(24));
    });
    const started = startWorkerRecording(choice, { format: 'landscape' } as RecordingTarget, point, sound(), () => worker, () => upload);
    await vi.advanceTimersByTimeAsync(10);
    const { seconds: took, outcome } = await settle((await started).stop());
    expect(outcome?.error).toBeInstanceOf(Error);
    expect((outcome?.error as Error).message).toContain(message);
    expect(took).toBeLessThanOrEqual(seconds + 1);
    // Ended before it counts as handed: a refused end leaves it to be dropped, once.
    expect(log).toEqual(what === 'end refuses with a bare text' ? ['end 24', 'drop'] : ['drop']);
  });
});
