import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeClock, FakeContext, type FakeGain, type FakeSource } from '../testing/fake-audio';
import { T0, clicks, flush, loaded, press, rig, synthVoices, voices } from '../testing/engine-rig';
import type { Sampler } from './sampler';
import type { EngineBeat, EnginePress } from './engine-scheduler';
import { FEED_LEAD, FIRST_REST_MS, PLACE_LEAD, PlaybackEngine, REST_AFTER_MS, START_DELAY, WAKE_LIMIT_MS } from './engine';

const eps = 1e-9;

afterEach(() => {
  vi.restoreAllMocks();
});

/** Keeps the log quiet where a failure is the point, and gives what was logged. */
const quiet = (level: 'error' | 'warn') => vi.spyOn(console, level).mockImplementation(() => {});

describe('loading', () => {
  it('plays presses and beats given out of order in time order, leaving the caller\'s lists as they were', async () => {
    const { ctx, engine, run } = await rig();
    engine.metronome = true;
    const given = [press(0.4, 0.6, [64]), press(0, 0.2, [60]), press(0.2, 0.4, [62])];
    const beats = [{ time: 0.5, accent: false }, { time: 0, accent: true }];
    engine.load(given, [], 1, beats);
    await engine.play();
    run(1);
    expect(voices(ctx).map((v) => [v.note, v.start - T0])).toEqual(
      [[60, 0.05], [62, 0.25], [64, 0.45]].map(([n, t]) => [n, expect.closeTo(t, 9)]));
    expect(clicks(ctx)).toEqual([[expect.closeTo(T0 + 0.05, 9), true], [expect.closeTo(T0 + 0.55, 9), false]]);
    expect(given.map((p) => p.start)).toEqual([0.4, 0, 0.2]);
    expect(beats.map((b) => b.time)).toEqual([0.5, 0]);
  });
});

describe('starting', () => {
  it('sounds the first note 0.05 s after play without a count-in', async () => {
    const { ctx, engine } = await rig();
    engine.load([press(0, 1)], [], 2);
    await engine.play();
    expect(voices(ctx).map((v) => v.start)).toEqual([T0 + 0.05]);
    expect(clicks(ctx)).toEqual([]);
  });

  it.each([
    // count-in, rate, expected click times after play, music start after play
    [{ beats: 3, interval: 0.6, barBeats: 3 }, 0.5, [[0.05, true], [1.25, false], [2.45, false]], 3.65],
    [{ beats: 3, interval: 0.6, barBeats: 3 }, 1, [[0.05, true], [0.65, false], [1.25, false]], 1.85],
    [{ beats: 6, interval: 0.5, barBeats: 4 }, 1, [[0.05, true], [0.55, false], [1.05, false], [1.55, false], [2.05, true], [2.55, false]], 3.05],
    [{ beats: 2, interval: 0.5, barBeats: 0 }, 2, [[0.05, true], [0.3, false]], 0.55],
  ])('count-in %o at rate %f clicks at %j, then the music at %f', async (countIn, rate, expected, music) => {
    const { ctx, engine, runTo } = await rig();
    engine.setRate(rate);
    engine.load([press(0, 1)], [], 2);
    engine.metronome = false; // count-in clicks sound whatever the switch says
    await engine.play(countIn);
    runTo(T0 + music);
    const got = clicks(ctx);
    expect(got.length).toBe(expected.length);
    got.forEach(([t, accent], i) => {
      expect(t - T0).toBeCloseTo(expected[i][0] as number, 9);
      expect(accent).toBe(expected[i][1]);
    });
    expect(voices(ctx).map((v) => v.start - T0)[0]).toBeCloseTo(music, 9);
    expect(engine.position()).toBeCloseTo(0, 9);
  });

  it.each([
    ['without a count-in it sounds at once', null, 0],
    ['with a count-in it begins where its own start maps, inside the count-in', { beats: 4, interval: 0.5, barBeats: 4 }, 0.05 + 2 - 1],
  ])('a press under way at the start position: %s', async (_label, countIn, offset) => {
    const { ctx, engine, runTo } = await rig();
    engine.load([press(0, 1.4, [55]), press(0.5, 3, [53]), press(1, 3, [60]), press(1.2, 1.8, [57]), press(2, 3, [64])], [], 4);
    engine.seek(2);
    await engine.play(countIn);
    runTo(T0 + 2);
    const held = voices(ctx).find((v) => v.note === 60)!;
    expect(held.start - T0).toBeCloseTo(offset, 9);
    // Released before the start position, even after one still held there: not heard at all.
    expect(voices(ctx).filter((v) => v.note === 55 || v.note === 57)).toEqual([]);
  });

  it.each([
    // loop, where playing starts, the first note heard
    ['from 0', null, 0, 55],
    // a loop reaching past the end leaves the position at the end inside it
    ['from the loop start', { start: 0.5, end: 3 }, 0.5, 62],
  ])('play at the end starts again %s', async (_label, loop, from, first) => {
    const { ctx, engine } = await rig();
    engine.load([press(0, 0.4, [55]), press(0.5, 1, [62])], [], 2);
    engine.setLoop(loop);
    engine.seek(2);
    expect(engine.position()).toBe(2);
    await engine.play();
    expect(engine.position()).toBe(from);
    expect(voices(ctx).map((v) => [v.note, v.start])).toEqual([[first, T0 + 0.05]]);
  });

  it('two quick play calls give one start and one timer', async () => {
    const { ctx, clock, engine } = await rig({ state: 'suspended' });
    engine.load([press(0, 1)], [], 2);
    const a = engine.play();
    const b = engine.play();
    await Promise.all([a, b]);
    await engine.play();
    expect(ctx.resumeCalls).toBe(1);
    expect(clock.intervals()).toBe(1);
    expect(voices(ctx).length).toBe(1);
  });

  it('plays on when the context will not resume, and the position holds', async () => {
    const { ctx, clock, engine } = await rig({ state: 'suspended' });
    ctx.resumeMode = 'hang';
    engine.load([press(0, 1)], [], 2);
    const started = engine.play();
    clock.advance(600);
    await started;
    expect(engine.isPlaying()).toBe(true);
    expect(engine.position()).toBe(0);
  });
});

describe('seek, rate and pause while playing', () => {
  it('seek restarts at the new position after 0.05 s and cuts what sounded', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(0, 3, [60]), press(5, 6, [67])], [], 10);
    await engine.play();
    run(0.5);
    const first = voices(ctx)[0];
    engine.seek(5);
    await flush();
    expect(first.gain.gain.valueAt(ctx.currentTime + 0.02)).toBe(0);
    const next = voices(ctx).find((v) => v.note === 67)!;
    expect(next.start).toBeCloseTo(ctx.currentTime + 0.05, 9);
    expect(engine.isPlaying()).toBe(true);
  });

  it.each([
    [-3, 0],
    [4, 4],
    [20, 10],
    [Infinity, 10],
  ])('seek(%f) goes to %f', async (target, expected) => {
    const { engine } = await rig();
    engine.load([press(0, 1)], [], 10);
    engine.seek(target);
    expect(engine.position()).toBe(expected);
    await engine.play();
    engine.seek(target);
    expect(engine.position()).toBe(expected);
  });

  it('setRate continues from the scheduled position at the new rate', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(2, 3, [64])], [], 10);
    await engine.play();
    run(1);
    const pos = engine.rawPosition();
    engine.setRate(1.5);
    await flush();
    // Playing again: until its start delay is over it is heard where it stands.
    expect(engine.position()).toBeCloseTo(pos, 9);
    run(0.1);
    expect(engine.rawPosition()).toBeCloseTo(pos + (0.1 - 0.05) * 1.5, 9);
    const t = ctx.currentTime - 0.1;
    run(1);
    expect(voices(ctx)[0].start).toBeCloseTo(t + 0.05 + (2 - pos) / 1.5, 9);
  });

  it('setRate with the current rate does nothing', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(0, 3)], [], 10);
    await engine.play();
    run(0.5);
    const pos = engine.rawPosition();
    engine.setRate(1);
    await flush();
    expect(engine.rawPosition()).toBe(pos);
    expect(voices(ctx).length).toBe(1);
    expect(voices(ctx)[0].gain.gain.valueAt(ctx.currentTime + 0.1)).toBeCloseTo(0.6, 9);
  });

  it('pause leaves the position at the scheduled position, ahead of the heard one by the latency', async () => {
    const { engine, run } = await rig({ outputLatency: 0.04 });
    engine.load([press(0, 3)], [], 10);
    await engine.play();
    run(1);
    const heard = engine.position();
    const scheduled = engine.rawPosition();
    expect(scheduled - heard).toBeCloseTo(0.04, 9);
    engine.pause();
    expect(engine.position()).toBeCloseTo(scheduled, 9);
  });

  const countIn = { beats: 4, interval: 0.5, barBeats: 4 };
  it.each([
    ['pause', (e: PlaybackEngine) => e.pause(), false, 3],
    ['seek', (e: PlaybackEngine) => e.seek(3), true, 3],
    ['setRate', (e: PlaybackEngine) => e.setRate(2), true, 3],
    ['setLoop that moves the position', (e: PlaybackEngine) => e.setLoop({ start: 5, end: 6 }), true, 5],
  ])('%s during a count-in cancels the remaining clicks', async (_label, act, playing, position) => {
    const { ctx, engine, run } = await rig();
    engine.load([press(3, 4, [60]), press(5, 6, [62])], [], 10);
    engine.seek(3);
    await engine.play(countIn);
    run(0.6);
    act(engine);
    await flush();
    run(0.01);
    expect(clicks(ctx).length).toBe(2);
    expect(engine.isPlaying()).toBe(playing);
    if (!playing) {
      expect(engine.position()).toBe(3);
      return;
    }
    // The music comes back after the start delay, without clicks.
    run(3);
    expect(clicks(ctx).length).toBe(2);
    const v = voices(ctx).find((x) => x.note === (position === 5 ? 62 : 60))!;
    expect(v.start).toBeCloseTo(T0 + 0.6 + 0.05, 9);
  });
});

describe('loop', () => {
  const presses = [
    ...[4, 4.5, 5, 5.5, 6, 6.5, 7].map((s) => press(s, s + 0.5, [60])),
    press(7.5, 9, [48], { hand: 'L' }),
  ];

  it('wraps at the first pass that sees the loop end within 0.15 s, cutting presses at the end', async () => {
    const { ctx, engine, run } = await rig();
    const ended = vi.fn();
    engine.onEnded = ended;
    engine.load(presses, [], 10);
    engine.setLoop({ start: 4, end: 8 });
    expect(engine.position()).toBe(4);
    await engine.play();
    // the end (8 s) sounds at T0 + 0.05 + 4
    const endAt = T0 + 4.05;
    // The second pass begins where the first ends: its first note sounds at the end.
    const secondPass = () => voices(ctx).some((v) => v.note === 60 && Math.abs(v.start - endAt) < eps);
    let wrapAt = -1;
    while (wrapAt < 0 && ctx.currentTime < 10) {
      run(0.025);
      if (secondPass()) wrapAt = ctx.currentTime;
    }
    expect(wrapAt).toBeGreaterThanOrEqual(endAt - 0.15 - eps);
    expect(wrapAt).toBeLessThan(endAt - 0.15 + 0.025);
    const cut = voices(ctx).find((v) => v.note === 48)!;
    expect(cut.gain.gain.valueAt(endAt)).toBeCloseTo(0.6, 9);
    expect(cut.gain.gain.valueAt(endAt + 0.12)).toBe(0);
    expect(cut.stop).toBeCloseTo(endAt + 0.13, 9);
    // The drawn position runs to the end, then continues from the start.
    run(endAt - 0.01 - ctx.currentTime);
    expect(engine.position()).toBeCloseTo(7.99, 6);
    run(0.02);
    expect(engine.position()).toBeCloseTo(4.01, 6);
    run(0.5);
    expect(engine.position()).toBeCloseTo(4.51, 6);
    run(20);
    expect(ended).not.toHaveBeenCalled();
    expect(engine.isPlaying()).toBe(true);
    expect(engine.position()).toBeGreaterThanOrEqual(4);
    expect(engine.position()).toBeLessThan(8);
  });

  it.each([
    // output latency, audio time against the loop end's, drawn position
    [0, -0.01, 7.99],
    [0, 0.01, 4.01],
    [0.04, -0.01, 7.95],
    // the end has been scheduled but not yet heard: the drawn position waits at the start
    [0.04, 0.01, 4],
    [0.04, 0.05, 4.01],
  ])('with a latency of %f s, %f s from the loop end is drawn at %f', async (outputLatency, from, drawn) => {
    const { engine, runTo } = await rig({ outputLatency });
    engine.load(presses, [], 10);
    engine.setLoop({ start: 4, end: 8 });
    await engine.play();
    runTo(T0 + 4.05 + from);
    expect(engine.position()).toBeCloseTo(drawn, 6);
  });

  it.each([
    // range, position before, position after, whether it loops
    [{ start: 2, end: 2 }, 0, 0, false],
    [{ start: 3, end: 2 }, 0, 0, false],
    [{ start: NaN, end: 2 }, 0, 0, false],
    [{ start: 1, end: 3 }, 0, 1, true],
    [{ start: 1, end: 3 }, 1.2, 1.2, true],
    [{ start: 1, end: 3 }, 3, 1, true],
  ])('setLoop(%o) at %f leaves the position at %f; loops: %s', async (range, before, after, loops) => {
    const { engine, run } = await rig();
    const ended = vi.fn();
    engine.onEnded = ended;
    engine.load(presses, [], 10);
    engine.seek(before);
    engine.setLoop(range);
    run(0.1);
    expect(engine.position()).toBe(after);
    await engine.play();
    run(12);
    expect(engine.isPlaying()).toBe(loops);
    expect(ended).toHaveBeenCalledTimes(loops ? 0 : 1);
    if (loops) {
      expect(engine.position()).toBeGreaterThanOrEqual(1);
      expect(engine.position()).toBeLessThan(3);
    }
  });

  it('setLoop around the playing position goes on undisturbed', async () => {
    const { ctx, engine, run } = await rig();
    engine.load(presses, [], 10);
    engine.seek(4);
    await engine.play();
    run(0.3);
    const pos = engine.rawPosition();
    const started = voices(ctx).length;
    engine.setLoop({ start: 4, end: 6 });
    await flush();
    expect(engine.rawPosition()).toBe(pos);
    expect(voices(ctx).length).toBe(started);
    expect(voices(ctx)[0].gain.gain.valueAt(ctx.currentTime + 0.1)).toBeCloseTo(0.6, 9);
  });
});

describe('the recording tap', () => {
  it('gives the position heard at an audio moment, on either side of a loop wrap, and where a pause stands', async () => {
    const { engine, run } = await rig();
    engine.load([press(4, 4.5, [60])], [], 10);
    engine.setLoop({ start: 4, end: 8 });
    await engine.play();
    const tap = engine.audioTap();
    // The end (8 s) sounds at T0 + 0.05 + 4; the wrap is scheduled 0.15 s before it.
    const end = T0 + 4.05;
    run(4);
    expect(tap.positionAt(end - 0.1)).toBeCloseTo(7.9, 6);
    expect(tap.positionAt(end + 0.1)).toBeCloseTo(4.1, 6);
    expect(tap.positionAt(tap.heardTime())).toBeCloseTo(engine.position(), 9);
    engine.pause();
    expect(tap.positionAt(end + 1)).toBe(engine.position());
  });
});

describe('muting', () => {
  it('cuts the hand within 0.02 s, skips its presses while muted, and unmuting brings back only later ones', async () => {
    const { ctx, engine, run, runTo } = await rig();
    engine.load([
      press(0, 2, [72]),
      press(0, 2, [48], { hand: 'L' }),
      press(1, 1.5, [50], { hand: 'L' }),
      press(3, 3.5, [52], { hand: 'L' }),
    ], [], 5);
    await engine.play();
    run(0.3);
    engine.setMuted('L', true);
    const now = ctx.currentTime;
    const byNote = (n: number) => voices(ctx).find((v) => v.note === n);
    expect(byNote(48)!.gain.gain.valueAt(now + 0.02)).toBe(0);
    expect(byNote(72)!.gain.gain.valueAt(now + 0.02)).toBeCloseTo(0.6, 9);
    runTo(T0 + 2.5);
    engine.setMuted('L', false);
    runTo(T0 + 4);
    expect(byNote(50)).toBeUndefined();
    expect(byNote(52)!.start).toBeCloseTo(T0 + 3.05, 9);
  });
});

describe('metronome', () => {
  const beats: EngineBeat[] = [0, 0.5, 1, 1.5, 2, 2.5].map((time, i) => ({ time, accent: i % 4 === 0 }));

  it('switched on while playing sounds from the next beat the scheduler reaches', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([], [], 3, beats);
    await engine.play();
    run(0.6);
    expect(clicks(ctx)).toEqual([]);
    engine.metronome = true;
    run(2.5);
    expect(clicks(ctx).map(([t, a]) => [Math.round((t - T0) * 1000) / 1000, a])).toEqual([
      [1.05, false], [1.55, false], [2.05, true], [2.55, false],
    ]);
  });

  it.each([
    [0.005, true],
    [0.02, false],
  ])('a beat the scheduler reaches %f s late sounds at once: %s', async (late, sounds) => {
    const { ctx, clock, engine } = await rig();
    engine.metronome = true;
    engine.load([], [], 3, [{ time: 0.5, accent: true }]);
    await engine.play();
    // a stalled timer: the audio clock runs on without a pass, then one pass comes
    ctx.advanceTo(T0 + 0.05 + 0.5 + late);
    clock.advance(25);
    expect(clicks(ctx).map(([t]) => t)).toEqual(sounds ? [ctx.currentTime] : []);
  });

  it('sounds a beat exactly at the start position', async () => {
    const { ctx, engine } = await rig();
    engine.metronome = true;
    engine.load([], [], 3, beats);
    engine.seek(1.5);
    await engine.play();
    expect(clicks(ctx)[0][0]).toBeCloseTo(T0 + 0.05, 9);
  });
});

describe('end of piece', () => {
  it('calls onEnded once the scheduled position passes the duration by 0.2 s', async () => {
    const { ctx, clock, engine, run } = await rig();
    const ended = vi.fn();
    engine.onEnded = ended;
    engine.load([press(0, 1)], [], 2);
    await engine.play();
    run(2.2 + 0.05 - 0.03);
    expect(ended).not.toHaveBeenCalled();
    run(0.06);
    expect(ended).toHaveBeenCalledOnce();
    expect(engine.position()).toBe(2);
    expect(engine.isPlaying()).toBe(false);
    expect(clock.intervals()).toBe(0);
    run(5);
    expect(ended).toHaveBeenCalledOnce();
    expect(ctx.currentTime).toBeGreaterThan(8);
  });
});

describe('heard time', () => {
  it.each([
    ['output latency 0.04 s', { outputLatency: 0.04 }, 1, 0.04],
    ['output latency 0.04 s at rate 0.5', { outputLatency: 0.04 }, 0.5, 0.02],
    ['a reported 2 s counts as 0.5 s', { outputLatency: 2 }, 1, 0.5],
    ['base latency when the output latency is 0', { outputLatency: 0, baseLatency: 0.01 }, 1, 0.01],
    ['no latency known', { outputLatency: NaN, baseLatency: undefined }, 1, 0],
    ['a negative base latency', { baseLatency: -1 }, 1, 0],
  ])('%s: the drawn position lags the scheduled one by the latency × rate', async (_label, opts, rate, lag) => {
    const { engine, run } = await rig(opts);
    engine.setRate(rate);
    engine.load([press(0, 10)], [], 20);
    await engine.play();
    run(2);
    expect(engine.rawPosition() - engine.position()).toBeCloseTo(lag, 9);
  });

  it.each([
    ['a fresh timestamp replaces the estimate', { contextTime: 2.5, performanceTime: 2980 }, 2.52],
    ['one from the future is ignored', { contextTime: 3.5, performanceTime: 2990 }, 2.96],
    ['one over a second old is ignored', { contextTime: 1.5, performanceTime: 3000 }, 2.96],
    ['one without a performance time is ignored', { contextTime: 2.5, performanceTime: 0 }, 2.96],
  ])('output timestamp: %s', async (_label, timestamp, expected) => {
    const { ctx, engine, run } = await rig({ outputLatency: 0.04 });
    engine.load([press(0, 10)], [], 20);
    await engine.play();
    run(2); // audio clock at 3, page clock at 3000 ms
    ctx.timestamp = timestamp;
    // the music started at T0 + 0.05
    expect(engine.position()).toBeCloseTo(expected - (T0 + 0.05), 9);
  });

  it('holds small backward steps and passes on large ones', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(0, 10)], [], 20);
    await engine.play();
    run(2);
    // heard at 3, 3 and 2.8 on the audio clock; the music started at T0 + 0.05
    expect(engine.position()).toBeCloseTo(1.95, 9);
    ctx.outputLatency = 0.03;
    expect(engine.position()).toBeCloseTo(1.95, 9);
    ctx.outputLatency = 0.2;
    expect(engine.position()).toBeCloseTo(1.75, 9);
  });
});

describe('the output', () => {
  /** The feed flowing at audio-clock time t, if any. */
  const feedAt = (ctx: FakeContext, t: number) => ctx.constants().filter((c) => c.flowsAt(t));

  /** Still running a millisecond before `ms` from now, then suspended and fed nothing. */
  async function expectRestAfter(ctx: FakeContext, clock: FakeClock, ms: number): Promise<void> {
    clock.advance(ms - 1);
    await flush();
    expect([ctx.state, ctx.suspendCalls]).toEqual(['running', 0]);
    clock.advance(1);
    await flush();
    expect([ctx.state, ctx.suspendCalls]).toEqual(['suspended', 1]);
    expect(feedAt(ctx, ctx.currentTime)).toEqual([]);
  }

  it('is fed an inaudible constant from the wake, straight into the destination, past the recording tap', async () => {
    const { ctx, engine } = await rig();
    engine.load([press(0, 1)], [], 2);
    await engine.play();
    const keep = feedAt(ctx, ctx.currentTime);
    expect(keep).toHaveLength(1);
    expect(keep[0].outputs).toEqual([ctx.destination]);
    expect(keep[0].offset.value).toBeGreaterThan(0);
    expect(20 * Math.log10(keep[0].offset.value)).toBeLessThan(-140);
  });

  it.each<[string, (e: PlaybackEngine, run: (s: number) => void) => Promise<unknown>]>([
    ['made and never played', async () => {}],
    ['after a pause', async (e, run) => {
      await e.play();
      run(2);
      e.pause();
    }],
    ['after the end of the piece', async (e, run) => {
      await e.play();
      // Idle from the pass that ends it.
      while (e.isPlaying()) run(0.025);
    }],
    ['after a wake with no play', async (e) => e.wake()],
  ])('rests when idle for the rest time: %s, suspended and fed nothing', async (_name, before) => {
    const { ctx, clock, engine, run } = await rig();
    engine.load([press(0, 1)], [], 2);
    await before(engine, run);
    await expectRestAfter(ctx, clock, REST_AFTER_MS);
  });

  it.each<[string, number, number | null, number]>([
    // name, the audio clock when the engine is made, a load that many ms later, when it rests (ms after the last of them)
    ['made and never woken, its clock past the first second', 1.2, null, FIRST_REST_MS],
    ['made and never woken, its clock still in its first second', 0.3, null, REST_AFTER_MS],
    ['a piece loaded before any wake', 1.2, 900, FIRST_REST_MS],
  ])('an engine never woken rests sooner: %s', async (_name, at, loadAfter, restsAfter) => {
    const ctx = new FakeContext();
    const clock = new FakeClock();
    const engine = new PlaybackEngine(ctx.asAudio(), clock, async () => loaded);
    ctx.currentTime = at;
    await engine.ready;
    if (loadAfter !== null) {
      clock.advance(loadAfter);
      engine.load([press(0, 1)], [], 2);
    }
    await expectRestAfter(ctx, clock, restsAfter);
  });

  it('after resting unwoken, the first press sounds the start delay after it, and the next rest waits the whole rest time', async () => {
    const ctx = new FakeContext();
    const clock = new FakeClock();
    const engine = new PlaybackEngine(ctx.asAudio(), clock, async () => loaded);
    ctx.currentTime = 1.2;
    await engine.ready;
    engine.load([press(0, 1)], [], 2);
    clock.advance(FIRST_REST_MS);
    await flush();
    expect(ctx.state).toBe('suspended');
    expect(await engine.play()).toBe(true);
    expect(voices(ctx).map((v) => v.start)).toEqual([expect.closeTo(1.2 + START_DELAY, 9)]);
    engine.pause();
    clock.advance(REST_AFTER_MS - 1);
    await flush();
    expect(ctx.suspendCalls).toBe(1);
    clock.advance(1);
    await flush();
    expect(ctx.suspendCalls).toBe(2);
  });

  it('a press at the moment the output rests plays on a running context', async () => {
    const { ctx, clock, engine } = await rig();
    engine.load([press(0, 5)], [], 5);
    clock.advance(REST_AFTER_MS);
    expect(await engine.play()).toBe(true);
    await flush();
    expect([ctx.state, engine.isPlaying()]).toEqual(['running', true]);
    expect(feedAt(ctx, ctx.currentTime)).toHaveLength(1);
  });

  it('does not rest while playing, however long', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(0, 60)], [], 60);
    await engine.play();
    run(REST_AFTER_MS / 1000 * 3);
    expect([ctx.state, ctx.suspendCalls, engine.isPlaying()]).toEqual(['running', 0, true]);
  });

  const countIn = { beats: 2, interval: 0.5, barBeats: 2 };
  it.each<[string, number, typeof countIn | null, 'play' | 'wake, then play', number[]]>([
    // name, audio-clock seconds that pass while the resume comes, count-in, the calls, the clicks after the rested clock
    ['a plain start, the clock still until the resume', 0, null, 'play', [0.05]],
    ['a count-in, the clock still until the resume', 0, countIn, 'play', [0.05, 0.55]],
    ['the clock ran 12 ms before the resume answered', 0.012, null, 'play', [0.05]],
    ['the transport wakes the output, then plays', 0.012, countIn, 'wake, then play', [0.05, 0.55]],
    ['the resume answered late on the audio clock: a period after the clock then', 0.04, null, 'play', [0.04 + PLACE_LEAD]],
  ])('after a rest, %s: the first sound goes the start delay after the press on the audio clock, the feed flowing through it', async (_name, ran, count, calls, expected) => {
    const { ctx, clock, engine, run } = await rig();
    engine.metronome = true;
    engine.load([press(0, 1)], [], 2, [{ time: 0, accent: true }]);
    clock.advance(REST_AFTER_MS);
    await flush();
    expect(ctx.state).toBe('suspended');
    const rested = ctx.currentTime;
    ctx.resumeMode = 'later';
    const started = calls === 'play' ? engine.play(count) : engine.wake().then(() => engine.play(count));
    await flush();
    ctx.currentTime = rested + ran;
    ctx.startsNow();
    expect(await started).toBe(true);
    run(1.5);
    const first = Math.min(...clicks(ctx).map(([t]) => t), ...voices(ctx).map((v) => v.start));
    expect(first - rested).toBeCloseTo(expected[0], 9);
    expect(clicks(ctx).slice(0, expected.length).map(([t, a], i) => [t - rested, a, i])).toEqual(expected.map((t, i) => [expect.closeTo(t, 9), i === 0, i]));
    expect(feedAt(ctx, rested)).toHaveLength(1);
    expect(feedAt(ctx, first)).toHaveLength(1);
    expect(first - rested).toBeGreaterThanOrEqual(FEED_LEAD);
  });

  it('a wake ended by a pause leaves the next start on the running output the start delay from the clock', async () => {
    const { ctx, clock, engine } = await rig();
    engine.load([press(0, 1)], [], 2);
    clock.advance(REST_AFTER_MS);
    await flush();
    const rested = ctx.currentTime;
    await engine.wake();
    engine.pause();
    ctx.currentTime = rested + 0.5;
    await engine.play();
    expect(voices(ctx).map((v) => v.start)).toEqual([expect.closeTo(rested + 0.55, 9)]);
  });
});

describe('the start path', () => {
  it.each<[string, (ctx: FakeContext) => void, (ctx: FakeContext, advance: (ms: number) => Promise<void>) => Promise<void>, boolean, boolean]>([
    // name, the context before play, what happens during the start, play's answer, playing after
    ['a context that never starts: the wake gives up at its limit and play answers false', (ctx) => {
      ctx.state = 'suspended';
      ctx.resumeMode = 'hang';
    }, async (_ctx, advance) => advance(WAKE_LIMIT_MS), false, true],
    ['a context that starts late, within the wake: play answers true and places from then', (ctx) => {
      ctx.state = 'suspended';
      ctx.resumeMode = 'later';
    }, async (ctx, advance) => {
      await advance(300);
      ctx.currentTime += 0.01;
      ctx.startsNow();
    }, true, true],
    ['a context closed under the page during the wake: nothing is placed and play answers false', (ctx) => {
      ctx.state = 'suspended';
      ctx.resumeMode = 'hang';
    }, async (ctx, advance) => {
      await advance(100);
      void ctx.close();
      await advance(WAKE_LIMIT_MS);
    }, false, false],
  ])('%s', async (_name, before, during, answer, playing) => {
    const { ctx, clock, engine } = await rig();
    before(ctx);
    engine.load([press(0, 1)], [], 2);
    const advance = async (ms: number) => {
      clock.advance(ms);
      await flush();
    };
    let answered: boolean | null = null;
    void engine.play({ beats: 1, interval: 0.5, barBeats: 1 }).then((a) => { answered = a; });
    await during(ctx, advance);
    await flush();
    expect(answered).toBe(answer);
    expect(engine.isPlaying()).toBe(playing);
    if (!playing) expect([clicks(ctx), voices(ctx)]).toEqual([[], []]);
  });

  it('a start that outlives its limit, ended by pause, places nothing; the next play plays and stays playing', async () => {
    const { ctx, clock, engine, run } = await rig({ state: 'suspended' });
    ctx.resumeMode = 'later';
    engine.load([press(0, 10)], [], 10);
    const first = engine.play();
    await flush();
    clock.advance(300);
    // The transport gives up on it and stops it.
    engine.pause();
    ctx.resumeMode = 'run';
    expect(await engine.play()).toBe(true);
    expect(engine.isPlaying()).toBe(true);
    // The stuck wake settles at last: it is stale, and leaves the newer start playing.
    ctx.startsNow();
    expect(await first).toBe(false);
    run(1);
    expect(engine.isPlaying()).toBe(true);
    expect(voices(ctx)).toHaveLength(1);
    expect(clock.intervals()).toBe(1);
  });

  it('a play while a start is waking joins it: one start, the same answer', async () => {
    const { ctx, clock, engine } = await rig({ state: 'suspended' });
    ctx.resumeMode = 'later';
    engine.load([press(0, 1)], [], 2);
    const a = engine.play();
    const b = engine.play();
    await flush();
    ctx.startsNow();
    expect(await Promise.all([a, b])).toEqual([true, true]);
    expect(ctx.resumeCalls).toBe(1);
    expect(clock.intervals()).toBe(1);
  });

  it('a context still in its first second places nothing before its clock has passed it', async () => {
    const ctx = new FakeContext();
    const clock = new FakeClock();
    const engine = new PlaybackEngine(ctx.asAudio(), clock, async () => loaded);
    engine.load([press(0, 1)], [], 2);
    ctx.currentTime = 0.08;
    await engine.play({ beats: 1, interval: 0.5, barBeats: 1 });
    expect(clicks(ctx).map(([t]) => t)).toEqual([expect.closeTo(1.05, 9)]);
    expect(engine.position()).toBe(0);
  });

  it("a first note past a fresh context's first second is placed at the press, not left to a timer that may come late", async () => {
    const ctx = new FakeContext();
    const clock = new FakeClock();
    const engine = new PlaybackEngine(ctx.asAudio(), clock, async () => loaded);
    await flush();
    engine.load([press(0, 1)], [], 2);
    ctx.currentTime = 0.08;
    await engine.play();
    // No timer has run: the note is there all the same, at its time.
    expect(voices(ctx).map((v) => v.start)).toEqual([expect.closeTo(1.05, 9)]);
  });
});

describe('loudness and levels', () => {
  const target = (engine: PlaybackEngine) => (engine.expression as unknown as FakeGain).gain.calls.filter((c) => c.startsWith('target')).at(-1);

  it.each([
    [[{ time: 0, value: 0.8, shape: 'step' }], 0.64],
    [[], 0.4489],
    [[{ time: 0, value: 0.2, shape: 'step' }, { time: 2, value: 1, shape: 'linear' }], 0.36],
  ])('curve %j gives the gain %f, approached with time constant 0.03 s', async (curve, gain) => {
    const { ctx, engine, runTo } = await rig();
    engine.load([press(0, 3)], curve, 4);
    await engine.play();
    runTo(T0 + 0.05 + 1);
    const [, value, at, , tc] = target(engine)!.split(' ');
    expect(Number(value)).toBeCloseTo(gain, 6);
    expect(Number(at.slice(1))).toBeCloseTo(ctx.currentTime, 9);
    expect(Number(tc)).toBe(0.03);
  });

  it.each([
    ['a plain press of one reed', {}, [{ offset: 0 }], 1, [60]],
    ['two pitches in four reeds', {}, [{ offset: 0 }, { offset: -12 }, { offset: 0, detune: 14 }, { offset: 12 }], 0.5, [60, 48, 60.14, 72, 64, 52, 64.14, 76]],
    ['an accented press in four reeds', { gain: 1.4 }, [{ offset: 0 }, { offset: -12 }, { offset: 0, detune: 14 }, { offset: 12 }], 0.7, [60, 48, 60.14, 72, 64, 52, 64.14, 76]],
    ['no reeds', { reeds: undefined }, undefined, 1, [60, 64]],
    ['an empty reed list', {}, [], 1, [60, 64]],
  ])('%s: each voice at level g / √r', async (label, extra, reeds, level, notes) => {
    const { ctx, engine } = await rig();
    const pitches = label === 'a plain press of one reed' ? [60] : [60, 64];
    engine.load([press(0, 1, pitches, { reeds, ...extra })], [], 2);
    await engine.play();
    const vs = voices(ctx);
    expect(vs.map((v) => v.note)).toEqual(notes);
    for (const v of vs) expect(v.peak).toBeCloseTo(0.6 * level, 9);
  });

  it('a reed override replaces the presses’ reeds of that hand only', async () => {
    const { ctx, engine } = await rig();
    engine.setReeds('L', [{ offset: 12 }]);
    engine.load([press(0, 1, [48], { hand: 'L', reeds: [{ offset: 0 }] }), press(0, 1, [60], { reeds: [{ offset: 0 }] })], [], 2);
    await engine.play();
    expect(voices(ctx).map((v) => v.note).sort()).toEqual([60, 60]);
  });

  it('overlapping presses of one pitch sound as two voices', async () => {
    const { ctx, engine, run } = await rig();
    engine.load([press(0, 1, [60]), press(0.5, 1.5, [60])], [], 2);
    await engine.play();
    run(1);
    const [a, b] = voices(ctx);
    expect([a.stop, b.stop].map((s) => s - T0)).toEqual([expect.closeTo(1.18, 9), expect.closeTo(1.68, 9)]);
  });
});

describe('a long practice', () => {
  const gain = (engine: PlaybackEngine) => (engine.expression as unknown as FakeGain).gain;
  // Up from 0.3 to 1, held, down to 0.5 at once; each loop pass steps back to 0.3.
  const swell = [{ time: 0, value: 0.3, shape: 'step' }, { time: 0.8, value: 1, shape: 'linear' }, { time: 1.2, value: 0.5, shape: 'step' }];
  const notes = [0, 0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75].map((s) => press(s, s + 0.25, [60, 64]));

  it.each([
    ['a two-second loop, 300 passes of it', (e: PlaybackEngine) => e.setLoop({ start: 0, end: 2 }), 600],
    ['a loop of one beat, 2400 passes of it', (e: PlaybackEngine) => e.setLoop({ start: 1, end: 1.25 }), 600],
    ['a long piece played through', () => {}, 590],
  ])('%s leaves the loudness gain with a bounded timeline and every ended voice unhooked', async (_, setUp, seconds) => {
    const { ctx, engine, run } = await rig();
    const long = seconds > 595 ? notes : Array.from({ length: 2400 }, (_, i) => press(i / 4, i / 4 + 0.25, [60, 64]));
    engine.load(long, swell, seconds > 595 ? 2 : 600);
    setUp(engine);
    await engine.play();
    let most = 0;
    for (let t = 0; t < seconds; t += 1) {
      run(1);
      most = Math.max(most, gain(engine).events.length);
    }
    expect(engine.isPlaying()).toBe(true);
    expect(most).toBeLessThanOrEqual(2);
    const ended = ctx.sources.filter((s) => s.ended);
    expect(ended.length).toBeGreaterThan(1000);
    expect(ended.filter((s) => !s.disconnected)).toEqual([]);
    expect(engine.live().voices).toBeLessThanOrEqual(8);
  });

  it('moves the loudness gain on smoothly through the steps and ramps of the curve, pass after pass', async () => {
    const { engine, run } = await rig();
    engine.load(notes, swell, 2);
    engine.setLoop({ start: 0, end: 2 });
    await engine.play();
    const param = gain(engine);
    const values: number[] = [];
    // Read as the context renders: the timeline of each moment, before later passes replace it.
    for (let i = 0; i < 400; i++) {
      run(0.01);
      values.push(param.valueAt(T0 + (i + 1) * 0.01));
    }
    const steps = values.slice(1).map((v, i) => Math.abs(v - values[i]));
    // A step of the curve is approached with a time constant of 0.03 s: at most about 1/3 of it in 0.01 s.
    expect(Math.max(...steps)).toBeLessThan(0.3);
    expect(Math.min(...values)).toBeGreaterThan(0.05);
    expect(Math.max(...values)).toBeLessThan(1.01);
    // In the held parts (1 s and 1.6 s of music, in each of the two passes) the gain has reached 1 and 0.5².
    const at = (music: number) => values[Math.round((music + 0.05) / 0.01) - 1];
    expect([at(1), at(1.6), at(3), at(3.6)].map((v) => Math.round(v * 1000) / 1000)).toEqual([1, 0.25, 1, 0.25]);
  });
});

describe('voices while samples load or fail', () => {
  it('synthesises notes until the samples have loaded, then samples them', async () => {
    let finish: (s: Sampler) => void = () => {};
    const pending = new Promise<Sampler>((resolve) => { finish = resolve; });
    const { ctx, engine, run } = await rig({ loader: () => pending, settle: false });
    engine.load([press(0, 0.5, [60]), press(1, 1.5, [62])], [], 2);
    await engine.play();
    expect(synthVoices(ctx)).toBe(1);
    finish(loaded);
    expect(await engine.ready).toBe(true);
    run(1);
    expect(voices(ctx).map((v) => v.note)).toEqual([62]);
  });

  it('synthesises every note for good when the load fails, and logs why', async () => {
    const logged = quiet('error');
    const failure = new Error('404');
    const { ctx, engine, run } = await rig({ loader: async () => { throw failure; } });
    expect(await engine.ready).toBe(false);
    expect(engine.report().samples).toBe('failed');
    expect(logged).toHaveBeenCalledWith(expect.any(String), failure);
    engine.load([press(0, 0.5, [60]), press(1, 1.5, [62])], [], 2);
    await engine.play();
    run(1.5);
    expect(synthVoices(ctx)).toBe(2);
    expect(voices(ctx)).toEqual([]);
  });
});

describe('nodes made ahead', () => {
  // Two pitches in four reeds: eight voices a press.
  const master = [{ offset: -12 }, { offset: 0 }, { offset: 0, detune: 14 }, { offset: 12 }];
  const chord = (start: number) => press(start, start + 0.4, [60, 64], { reeds: master });

  it.each([
    // presses [start, end], rate, right-hand reeds, pairs kept: the most voices a pass
    // after a seek takes, those under way there and those starting within 0.175 s × rate
    [[[0, 0.01], [0.1, 0.11], [0.3, 0.31]], 1, null, 16],
    [[[0, 0.01], [0.1, 0.11], [0.3, 0.31]], 2, null, 24],
    [[[0, 0.01], [0.1, 0.11], [0.3, 0.31]], 0.5, null, 8],
    [[[0, 0.01], [0.1, 0.11], [0.3, 0.31]], 2, [{ offset: 0 }], 6],
    // a chord held through a later one: a seek to the later takes both
    [[[0, 2], [1, 1.01]], 1, null, 16],
    [[[0, 0.5], [1, 1.5]], 1, null, 8],
    // a press that ends before it starts is still taken at its start
    [[[0, -1], [0.1, 0.1]], 1, null, 16],
    [[], 1, null, 0],
  ])('presses %j, rate %f, reeds %j: keeps %i pairs', async (spans, rate, reeds, kept) => {
    // the rate and the reeds set before the piece is loaded, or after it in either order
    for (const order of ['before', 'rate last', 'reeds last']) {
      const { engine, clock } = await rig();
      const load = () => engine.load(spans.map(([start, end]) => press(start, end, [60, 64], { reeds: master })), [], 2);
      const steps = [load, () => engine.setRate(rate), () => engine.setReeds('R', reeds)];
      if (order === 'rate last') steps.push(steps.splice(1, 1)[0]);
      if (order === 'before') steps.push(steps.shift()!);
      for (const step of steps) step();
      clock.advance(0);
      expect(engine.live().spareVoices, order).toBe(kept);
    }
  });

  it('a pass at the densest point makes no node of its own, and later tasks make up the stock', async () => {
    const { ctx, engine, clock, run } = await rig();
    engine.metronome = true;
    engine.load([chord(0), chord(0.05), chord(1), chord(1.05)], [], 2, [{ time: 0, accent: true }, { time: 1, accent: false }]);
    clock.advance(0);
    const made = ctx.nodes.length;
    await engine.play();
    expect(voices(ctx).length).toBe(16);
    expect(clicks(ctx)).toEqual([[T0 + 0.05, true]]);
    expect(ctx.nodes.length).toBe(made);
    expect(engine.live().spareVoices).toBe(0);
    clock.advance(0);
    expect(engine.live().spareVoices).toBe(16);
    run(1.1);
    expect(voices(ctx).length).toBe(32);
    expect(voices(ctx).map((v) => v.start - T0).filter((t, i, all) => all.indexOf(t) === i)).toEqual(
      [0.05, 0.1, 1.05, 1.1].map((t) => expect.closeTo(t, 9)));
  });

  it('an empty stock still starts every voice, on nodes made in the pass', async () => {
    const { ctx, engine } = await rig();
    engine.load([chord(0), chord(0.05)], [], 2);
    await engine.play(); // before any task could make the stock
    expect(voices(ctx).length).toBe(16);
    expect(new Set(voices(ctx).map((v) => v.gain)).size).toBe(16);
  });

  it('spare nodes never sound and are unhooked on close', async () => {
    const { ctx, engine, clock, run } = await rig();
    engine.load([chord(0), chord(0.05)], [], 2);
    clock.advance(0);
    await engine.play();
    clock.advance(0);
    run(1);
    const spare = ctx.sources.filter((s) => s.startTime === null);
    // sixteen voices' pairs and four clicks'
    expect(spare.map((s) => s.kind).sort()).toEqual([...Array(16).fill('buffer'), ...Array(4).fill('osc')]);
    expect(ctx.soundingBetween(0, 100).length).toBe(16);
    await engine.close();
    expect(spare.every((s) => s.disconnected && s.gainNode()!.disconnected)).toBe(true);
  });

  it('keeps none while the samples load, and none for good when they fail', async () => {
    let finish: (s: Sampler) => void = () => {};
    const pending = new Promise<Sampler>((resolve) => { finish = resolve; });
    const waiting = await rig({ loader: () => pending, settle: false });
    waiting.engine.load([chord(0)], [], 2);
    waiting.clock.advance(0);
    expect(waiting.engine.live().spareVoices).toBe(0);
    finish(loaded);
    await waiting.engine.ready;
    waiting.clock.advance(0);
    expect(waiting.engine.live().spareVoices).toBe(8);

    quiet('error');
    const failed = await rig({ loader: async () => { throw new Error('404'); } });
    failed.engine.load([chord(0)], [], 2);
    failed.clock.advance(0);
    expect(failed.engine.live().spareVoices).toBe(0);
  });
});

describe('the voices\' gains', () => {
  // a chord, a note and a chord, looped: five voices (twenty with four reeds) a pass
  const passage = [press(0, 0.2, [60, 64]), press(0.2, 0.4, [62]), press(0.4, 0.6, [65, 69])];
  const master = [{ offset: -12 }, { offset: 0 }, { offset: 0, detune: 14 }, { offset: 12 }];
  const looped = async (during: (engine: PlaybackEngine, run: (s: number) => void) => void) => {
    const r = await rig();
    r.engine.load(passage, [], 1);
    r.engine.setLoop({ start: 0, end: 0.6 });
    r.clock.advance(0);
    await r.engine.play();
    during(r.engine, r.run);
    return r;
  };

  it.each([
    ['plain reeds', () => {}],
    ['four reeds', (e: PlaybackEngine) => e.setReeds('R', master)],
    ['cut short by a mute now and then', (e: PlaybackEngine, run: (s: number) => void) => {
      for (let i = 0; i < 5; i++) {
        run(0.31);
        e.setMuted('R', true);
        run(0.05);
        e.setMuted('R', false);
      }
    }],
  ])('looping with %s starts a source per note but makes no gain after the first passes', async (_label, during) => {
    const { ctx, engine, run } = await looped(during);
    const voiceGains = () => new Set(ctx.sources.filter((s) => s.kind === 'buffer').map((s) => s.gainNode())).size;
    run(2);
    const [gains, started] = [voiceGains(), voices(ctx).length];
    run(30);
    expect(voices(ctx).length).toBeGreaterThan(started + 200);
    expect([voiceGains(), engine.live().voiceGains]).toEqual([gains, gains]);
  });

  it('a gain used again holds only the envelope of its latest note, which sounds in full', async () => {
    const { ctx, run } = await looped((e, r) => {
      r(0.31);
      e.setMuted('R', true);
      r(0.05);
      e.setMuted('R', false);
    });
    run(10);
    // each gain's latest source: started, or made ahead and waiting for its note
    const holder = new Map<FakeGain, FakeSource>();
    for (const src of ctx.sources) if (src.kind === 'buffer') holder.set(src.gainNode()!, src);
    expect(holder.size).toBeLessThan(voices(ctx).length / 10);
    for (const [gain, src] of holder) {
      const times = gain.gain.events.map((e) => e.time);
      if (src.startTime === null) {
        expect(gain.gain.events).toEqual([{ kind: 'set', value: 0, time: 0 }]);
        continue;
      }
      // silent from 0, then from the start: silent, the attack, the hold and the release
      expect(gain.gain.events.map((e) => e.kind)).toEqual(['set', 'set', 'linear', 'set', 'linear']);
      expect(times[1]).toBe(src.startTime);
      expect(gain.gain.valueAt(src.startTime - 0.001)).toBe(0);
      expect(gain.gain.valueAt(src.startTime + 0.01)).toBeCloseTo(0.6, 9);
    }
  });
});

describe('a pass on its own', () => {
  // under way at 2, starting within the look-ahead from 2, and after it
  const piece = [press(1, 3, [50]), press(2.05, 2.5, [52]), press(2.14, 2.5, [53]), press(2.2, 2.5, [55])];

  it.each([
    // what begins before `placed` is taken as placed; notes and their starts after the pass's audio time
    ['as after play or seek there', undefined, [[50, 0], [52, 0.05], [53, 0.14]]],
    ['with what begins before 2.1 placed', 2.1, [[53, 0.14]]],
  ])('cued at 2 %s, one pass places %j', async (_label, placed, expected) => {
    const { ctx, engine } = await rig();
    engine.load(piece, [], 4);
    engine.cue(2, placed);
    engine.tick();
    expect(voices(ctx).map((v) => [v.note, v.start - T0])).toEqual(expected.map(([n, t]) => [n, expect.closeTo(t, 9)]));
    expect(engine.live().voices).toBe(expected.length);
    engine.pause();
    expect([engine.isPlaying(), engine.live().voices]).toEqual([false, 0]);
  });
});

describe('report', () => {
  it.each([
    ['loaded', async () => loaded, { samples: 'loaded', sampledVoices: 3, synthVoices: 0 }],
    ['failed', async () => { throw new Error('404'); }, { samples: 'failed', sampledVoices: 0, synthVoices: 3 }],
    ['loading', () => new Promise<Sampler>(() => {}), { samples: 'loading', sampledVoices: 0, synthVoices: 3 }],
  ] as const)('samples %s: %o after three voices', async (_label, loader, expected) => {
    quiet('error');
    const { engine, run } = await rig({ loader, settle: false });
    await Promise.race([engine.ready, flush()]);
    expect(engine.report()).toEqual({ ...expected, sampledVoices: 0, synthVoices: 0 });
    engine.load([press(0, 0.2, [60, 64]), press(0.5, 0.7, [67])], [], 1);
    await engine.play();
    run(1);
    expect(engine.report()).toEqual(expected);
  });
});

describe('context life', () => {
  it.each([
    ['running', 'run', true],
    ['suspended', 'run', true],
    ['suspended', 'reject', false],
    ['closed', 'run', false],
  ] as const)('wake on a %s context that resumes by %s answers %s', async (state, mode, answer) => {
    const { ctx, engine } = await rig();
    ctx.state = state;
    ctx.resumeMode = mode;
    expect(await engine.wake()).toBe(answer);
  });

  it('wake gives up after 600 ms', async () => {
    const { ctx, clock, engine } = await rig({ state: 'suspended' });
    ctx.resumeMode = 'hang';
    let answer: boolean | null = null;
    void engine.wake().then((a) => { answer = a; });
    clock.advance(599);
    await Promise.resolve();
    expect(answer).toBeNull();
    clock.advance(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(answer).toBe(false);
  });

  it('gives one recording stream, fed by the output', async () => {
    const { ctx, engine } = await rig();
    const stream = engine.audioStream();
    expect(engine.audioStream()).toBe(stream);
    expect((engine.output as unknown as { outputs: unknown[] }).outputs).toContain(ctx.nodes.find((n) => n.kind === 'stream'));
  });

  it('load stops playing and keeps mutes, rate and metronome; drops the loop', async () => {
    const { ctx, engine, run } = await rig();
    const piece = [press(0, 0.5, [60]), press(0, 5, [48], { hand: 'L' }), press(3, 3.5, [62])];
    const beats = [{ time: 0, accent: true }, { time: 1.5, accent: false }];
    engine.load(piece, [], 10, beats);
    engine.setRate(0.75);
    engine.setMuted('L', true);
    engine.metronome = true;
    engine.setLoop({ start: 1, end: 2 });
    await engine.play();
    engine.load(piece, [], 10, beats);
    expect([engine.isPlaying(), engine.position()]).toEqual([false, 0]);
    const heard = voices(ctx).length;
    await engine.play();
    run(4.5);
    // at rate 0.75, the right hand alone, clicks on the beats, and no wrap at 2 s
    expect(voices(ctx).slice(heard).map((v) => [v.note, v.start - ctx.currentTime])).toEqual([
      [60, expect.closeTo(0.05 - 4.5, 9)], [62, expect.closeTo(0.05 + 3 / 0.75 - 4.5, 9)]]);
    expect(clicks(ctx).slice(-2).map(([t]) => t - ctx.currentTime)).toEqual([
      expect.closeTo(0.05 - 4.5, 9), expect.closeTo(0.05 + 1.5 / 0.75 - 4.5, 9)]);
    expect(engine.rawPosition()).toBeGreaterThan(3);
  });
});

describe('bad input', () => {
  const nasty: EnginePress[] = [
    press(0, 1, [-20, 0, 108, 130]),
    press(0.2, 0.8, []),
    press(0.3, 0.3, [60]),
    press(0.5, 0.1, [62]),
    press(NaN, 1, [64]),
    press(0.4, Infinity, [65]),
    press(0.6, 1, [NaN, 66]),
    press(0.7, 1, [67], { reeds: [] }),
    press(0.8, 1, [68], { gain: NaN }),
    press(0.9, 1, [69], { hand: 'X' as 'R' }),
    // pitches no playback rate reaches
    press(0.95, 1, [1e6, 2e6]),
  ];

  async function playThrough(duration: number, setup?: (e: PlaybackEngine, ctx: FakeContext) => void) {
    const warned = quiet('warn');
    const r = await rig();
    const ended = vi.fn();
    r.engine.onEnded = ended;
    r.engine.metronome = true;
    r.engine.load(nasty, [{ time: 0, value: NaN, shape: 'step' }], duration, [{ time: NaN, accent: true }, { time: 0.5, accent: false }]);
    setup?.(r.engine, r.ctx);
    await r.engine.play({ beats: NaN, interval: -1, barBeats: 0 });
    for (let i = 0; i < 200; i++) {
      expect(() => r.run(0.025)).not.toThrow();
      expect(Number.isFinite(r.engine.position())).toBe(true);
    }
    return { ...r, ended, warned };
  }

  it('plays a piece of odd presses to its end, every source stopping in time, and tells once of the one it cannot', async () => {
    const { ctx, ended, warned } = await playThrough(1.5);
    expect(ended).toHaveBeenCalledOnce();
    // the pitches out of reach: told once, not for each
    expect(warned).toHaveBeenCalledOnce();
    for (const s of ctx.sources.filter((n) => n.startTime !== null)) {
      expect(Number.isFinite(s.stopTime)).toBe(true);
      expect(s.stopTime!).toBeLessThan(T0 + 2);
    }
    const notes = voices(ctx).map((v) => v.note).sort((a, b) => a - b);
    expect(notes).toEqual([-20, 0, 60, 62, 66, 67, 68, 69, 108, 130]);
  });

  it.each([0, -4, NaN])('a duration of %f ends at once', async (duration) => {
    const { engine, ended } = await playThrough(duration);
    expect(ended).toHaveBeenCalledOnce();
    expect(engine.position()).toBe(0);
  });

  it.each([0, NaN, -1, Infinity])('a rate of %f is refused', async (rate) => {
    const { ctx } = await playThrough(1.5, (e) => e.setRate(rate));
    // the press at 0.9 s sounds 0.9 s after the start, as at rate 1
    expect(voices(ctx).find((v) => v.note === 69)!.start).toBeCloseTo(T0 + 0.05 + 0.9, 9);
  });

  it('a context closed under the scheduler stops it without a throw', async () => {
    const { engine, clock, ctx } = await rig();
    engine.load([press(0, 1), press(1, 2)], [], 3);
    await engine.play();
    ctx.state = 'closed';
    clock.advance(100);
    expect(engine.isPlaying()).toBe(false);
    expect(clock.intervals()).toBe(0);
    expect(Number.isFinite(engine.position())).toBe(true);
  });

  it('after close, play does nothing and close again is harmless', async () => {
    const { engine, clock } = await rig();
    engine.load([press(0, 1)], [], 3);
    await engine.play();
    await engine.close();
    await engine.close();
    await engine.play();
    expect(engine.isPlaying()).toBe(false);
    expect(clock.intervals()).toBe(0);
    expect(await engine.wake()).toBe(false);
  });

  it('a NaN seek leaves the position alone', async () => {
    const { engine } = await rig();
    engine.load([press(0, 1)], [], 3);
    engine.seek(2);
    engine.seek(NaN);
    expect(engine.position()).toBe(2);
  });
});
