import { describe, expect, it } from 'vitest';
import { videoFramePace } from './stage';

/** The animation frames of one second at these gaps (repeating), and which of them draw a video frame. */
function drawn(gaps: number[], ms = 1000): number[] {
  const times: number[] = [];
  for (let t = 0, i = 0; t < ms - 1e-6; t += gaps[i++ % gaps.length]) times.push(t);
  let due: number | null = null;
  return times.filter((t) => {
    const pace = videoFramePace(t, due);
    due = pace.due;
    return pace.draw;
  });
}

const gapsOf = (times: number[]) => times.slice(1).map((t, i) => t - times[i]);

describe('video frames on the animation frames', () => {
  it.each([
    ['60 Hz: every second one', [1000 / 60], 2],
    ['120 Hz: every fourth one', [1000 / 120], 4],
  ])('%s', (_what, gaps, every) => {
    const times = drawn(gaps);
    expect(times.length).toBe(30);
    expect(gapsOf(times).every((g) => Math.abs(g - every * gaps[0]) < 1e-6)).toBe(true);
  });

  it.each([
    ['75 Hz', [1000 / 75]],
    ['144 Hz', [1000 / 144]],
    ['60 Hz with every fifth frame late by 8 ms', [16.7, 16.7, 16.7, 16.7, 24.7, 8.7]],
    ['41 a second, 24 ms apart', [24]],
  ])('%s still gives 30 a second, never more', (_what, gaps) => {
    const times = drawn(gaps, 2000);
    expect(times.length).toBeGreaterThanOrEqual(59);
    // Any ten frames in a row span nine slots, less the slack and the first one's lateness.
    const spans = times.slice(9).map((t, i) => t - times[i]);
    expect(Math.min(...spans)).toBeGreaterThanOrEqual((9 * 1000) / 30 - 4 - Math.max(...gaps));
  });

  it('after a stall the pace goes on from the late frame, without a burst', () => {
    let due: number | null = null;
    const at = (t: number) => {
      const pace = videoFramePace(t, due);
      due = pace.due;
      return pace.draw;
    };
    expect([0, 16.7, 33.4].map(at)).toEqual([true, false, true]);
    // Half a second without an animation frame, then 60 Hz again.
    expect([533.4, 550.1, 566.8, 583.5, 600.2].map(at)).toEqual([true, false, true, false, true]);
  });
});
