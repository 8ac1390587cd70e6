import { afterEach, describe, expect, it, vi } from 'vitest';
import { startWorkerRecording } from './worker-recorder';
import type { WorkerLike } from './worker-recorder';
import type { AudioTap, AudioTapPoint } from './audio-tap';
import type { EncodingChoice } from './encodings';
import type { RecordingTarget } from './target';
import type { ToWorker } from './take-messages';

/** A worker that starts and finishes at once and keeps the frames it is sent; 'done' answers the stop that waits for it. */
function fakeWorker() {
  const frames: number[] = [];
  const worker: WorkerLike = {
    onmessage: null,
    onerror: null,
    terminate() {},
    postMessage(m: ToWorker) {
      const answer = (data: unknown) => worker.onmessage?.({ data } as MessageEvent);
      // Later, as a worker answers: the page first sets up the tap.
      if (m.type === 'start') setTimeout(() => answer({ type: 'started' }), 0);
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
    const take = await startWorkerRecording({} as EncodingChoice, { format: 'landscape' } as RecordingTarget, point, 0, () => worker, async () => tap);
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
