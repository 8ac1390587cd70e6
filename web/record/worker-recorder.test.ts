import { afterEach, describe, expect, it, vi } from 'vitest';
import { startLimitMs, startWorkerRecording } from './worker-recorder';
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
