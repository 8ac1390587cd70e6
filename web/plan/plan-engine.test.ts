import { describe, expect, it } from 'vitest';
import { buildPlan } from './plan';
import { event, waltz } from '../testing/plan-fixtures';
import { T0, clicks, flush, rig, voices } from '../testing/engine-rig';

describe('a built plan', () => {
  it('counts in one bar of the waltz at half speed, then plays master presses at level g / √4', async () => {
    const plan = buildPlan(waltz([
      event('R', 0, 'R-r1-c0', { pitches: [60], dur: 960 }),
      event('R', 11520, 'R-r1-c0', { pitches: [60, 64], dur: 960, articulations: ['accent'] }),
    ]));
    const { ctx, engine, runTo } = await rig();
    engine.metronome = true;
    engine.setRate(0.5);
    engine.load(plan.presses, plan.curve, plan.duration, plan.beats);
    await engine.play(plan.countIn(0));
    runTo(T0 + 3.65 + 0.1);
    const counted = clicks(ctx).filter(([t]) => t < T0 + 3.6);
    expect(counted.map(([t, a]) => [Math.round((t - T0) * 1e6) / 1e6, a])).toEqual([[0.05, true], [1.25, false], [2.45, false]]);
    // The first beat of the music clicks with its first note.
    expect(voices(ctx)[0].start).toBeCloseTo(T0 + 3.65, 9);
    expect(clicks(ctx).at(-1)![0]).toBeCloseTo(T0 + 3.65, 9);
    const before = voices(ctx).length;
    expect(before).toBe(2); // bandoneon: two reeds
    engine.seek(plan.presses[1].start);
    await flush();
    const master = voices(ctx).slice(before);
    expect(master.length).toBe(8);
    for (const v of master) expect(v.peak).toBeCloseTo(0.6 * 0.7, 9);
  });
});
