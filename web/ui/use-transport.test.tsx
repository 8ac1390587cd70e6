// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { buildPlan } from '../plan';
import type { PlaybackPlan } from '../plan';
import { doc as planDoc, event, score } from '../testing/plan-fixtures';
import { defaultSettings } from './settings';
import type { Settings } from './settings';
import { engineLoop, formatTime, startLimitMs, useTransport } from './use-transport';
import type { TransportInputs } from './use-transport';
import { engineFactory, gate } from '../testing/fake-engine';
import type { FakeEngine } from '../testing/fake-engine';

const fullscreen = vi.hoisted(() => vi.fn(async (_on: boolean) => {}));
/** The window-state listeners the hook holds; a call tells them the window's full-screen state. */
const windowState = vi.hoisted(() => {
  const handlers = new Set<(on: boolean) => void>();
  return { handlers, tell: (on: boolean) => handlers.forEach((h) => h(on)) };
});
vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  setAppFullscreen: fullscreen,
  onWindowFullscreen: (h: (on: boolean) => void) => {
    windowState.handlers.add(h);
    return () => windowState.handlers.delete(h);
  },
}));

// 4/4 at 120 bpm: a bar is 2 s; eight bars.
const plan: PlaybackPlan = buildPlan(planDoc(score({ events: [event('R', 0, 'R-r3-c7', { pitches: [60] })] }), 8 * 3840));
const otherPlan: PlaybackPlan = buildPlan(planDoc(score({ events: [event('R', 0, 'R-r3-c7', { pitches: [62] })] }), 4 * 3840));

const settings = (more: Partial<Settings> = {}): Settings => ({ ...structuredClone(defaultSettings as Settings), ...more });

function setup(more: Partial<TransportInputs> = {}, engineSetup?: Parameters<typeof engineFactory>[0]) {
  const engines = engineFactory(engineSetup);
  let clock = 0;
  const inputs: TransportInputs = { plan, settings: settings(), createEngine: engines.create, now: () => clock, ...more };
  const hook = renderHook((p: TransportInputs) => useTransport(p), { initialProps: inputs });
  return {
    engines,
    hook,
    get t() {
      return hook.result.current;
    },
    rerender: (change: Partial<TransportInputs>) => hook.rerender({ ...inputs, ...change }),
    setClock: (ms: number) => {
      clock = ms;
    },
  };
}

const flush = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

beforeEach(() => {
  fullscreen.mockClear();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('formatTime', () => {
  it.each([
    [0, '0:00'], [59.9, '0:59'], [61, '1:01'], [65, '1:05'], [3600, '60:00'], [-3, '0:00'], [Number.NaN, '0:00'],
  ])('%d s reads %s', (s, text) => {
    expect(formatTime(s)).toBe(text);
  });
});

describe('engineLoop', () => {
  it.each([
    [{ from: 2, to: 3 }, { start: 2, end: 6 }],
    [{ from: 7, to: 8 }, { start: 12, end: 16 }],
    // The last bar's end is the piece's end.
    [{ from: 7, to: 9 }, { start: 12, end: 16 }],
  ])('bars %j play %j', (loop, range) => {
    expect(engineLoop(plan, loop)).toEqual(range);
  });
  it('a loop still waiting for its end is no loop', () => {
    expect(engineLoop(plan, { from: 2 })).toBeNull();
  });
});

describe('the engine', () => {
  it('is made at mount, before any song, and leaves full screen once', () => {
    const s = setup({ plan: null });
    expect(s.engines.made).toHaveLength(1);
    expect(s.t.engine).toBe(s.engines.last);
    expect(fullscreen.mock.calls).toEqual([[false]]);
  });

  it('follows the mute and metronome settings', () => {
    const s = setup();
    s.rerender({ settings: settings({ silent: { R: true, L: false }, metronome: true }) });
    expect(s.engines.last.muted).toEqual({ R: true, L: false });
    expect(s.engines.last.metronome).toBe(true);
  });

  it('a new plan stops it at 0, clears the loop and the reed overrides, keeps the tempo', async () => {
    const s = setup();
    const e = s.engines.last;
    act(() => s.t.setRate(0.5));
    act(() => s.t.togglePlay());
    await flush();
    act(() => s.t.seekTo(5));
    act(() => s.t.setLoopRange({ from: 2, to: 3 }));
    expect(s.t.playing).toBe(true);
    const loads = e.loads;
    e.reeds = [];
    s.rerender({ plan: otherPlan });
    expect(e.loads).toBe(loads + 1);
    expect(e.playing).toBe(false);
    expect(s.t.playing).toBe(false);
    expect(s.t.reports.get().position).toBe(0);
    expect(s.t.loopRange).toBeNull();
    expect(e.reeds).toEqual([['R', null], ['L', null]]);
    expect(s.t.rate).toBe(0.5);
    expect(e.rate).toBe(0.5);
  });

  it('a piece whose plan cannot be built stops the last one and lets it go', async () => {
    const s = setup();
    const e = s.engines.last;
    act(() => s.t.togglePlay());
    await flush();
    expect(e.playing).toBe(true);
    s.rerender({ plan: null });
    expect(e.playing).toBe(false);
    expect(e.duration).toBe(0);
    expect(s.t.playing).toBe(false);
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(false);
  });

  it('the end of the piece clears playing', async () => {
    const s = setup();
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(true);
    act(() => s.engines.last.end());
    expect(s.t.playing).toBe(false);
  });
});

describe('acquireEngine', () => {
  it.each([
    ['the audio device changed', true, true],
    ['the context did not wake', false, false],
  ])('builds a new engine at the same position when %s', async (_name, deviceChange, wakes) => {
    const devices = new EventTarget();
    Object.defineProperty(navigator, 'mediaDevices', { value: devices, configurable: true });
    const s = setup({ settings: settings({ metronome: true, silent: { R: false, L: true } }) });
    const old = s.engines.last;
    old.wakeAnswer = wakes;
    act(() => s.t.setRate(1.5));
    act(() => s.t.seekTo(5));
    act(() => s.t.setLoopRange({ from: 2, to: 3 }));
    if (deviceChange) devices.dispatchEvent(new Event('devicechange'));
    // The next engine waits for its samples.
    const samples = gate();
    const made = s.engines.made.length;
    let done = false;
    const next = engineFactory((e) => {
      e.ready = samples.promise;
    });
    s.rerender({ createEngine: next.create });
    act(() => {
      void s.t.acquireEngine().then(() => {
        done = true;
      });
    });
    await flush();
    expect(s.engines.made).toHaveLength(made);
    const e = next.last;
    expect(e).toBeDefined();
    expect(old.closed).toBe(true);
    expect(e.loads).toBe(1);
    expect(e.pos).toBe(5);
    expect(e.loop).toEqual({ start: 2, end: 6 });
    expect(e.rate).toBe(1.5);
    expect(e.metronome).toBe(true);
    expect(e.muted).toEqual({ R: false, L: true });
    expect(e.onEnded).toBeTypeOf('function');
    expect(done).toBe(false);
    samples.open();
    await flush();
    expect(done).toBe(true);
    expect(s.t.engine).toBe(e);
  });

  it('a waiting loop start is not carried to a new engine', async () => {
    const s = setup();
    s.engines.last.wakeAnswer = false;
    act(() => s.t.setLoopRange({ from: 2 }));
    await act(async () => {
      await s.t.acquireEngine();
    });
    expect(s.engines.made).toHaveLength(2);
    expect(s.engines.last.loop).toBeNull();
    expect(s.t.loopRange).toEqual({ from: 2 });
  });
});

describe('the window leaving full screen', () => {
  it.each([
    ['while playing', 0],
    ['during the countdown', 3],
  ])('%s in immersive play stops it, and the page leaves its immersed layout', async (_name, delay) => {
    const s = setup({ settings: settings({ immersive: true, immersiveDelay: delay }) });
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.immersiveActive).toBe(true);
    act(() => windowState.tell(true));
    expect(s.t.immersiveActive).toBe(true);
    act(() => windowState.tell(false));
    expect(s.t).toMatchObject({ immersiveActive: false, playing: false, countdown: null });
    expect(s.engines.last.playing).toBe(false);
    expect(fullscreen.mock.calls.at(-1)).toEqual([false]);
  });

  it('outside immersive play changes nothing', async () => {
    const s = setup();
    act(() => s.t.togglePlay());
    await flush();
    act(() => windowState.tell(false));
    expect(s.t.playing).toBe(true);
  });

  it('stops being listened to when the transport goes away', () => {
    const before = windowState.handlers.size;
    const s = setup();
    expect(windowState.handlers.size).toBe(before + 1);
    s.hook.unmount();
    expect(windowState.handlers.size).toBe(before);
  });
});

describe('a start that never finishes', () => {
  it.each([
    ['an engine whose samples never settle', (e: FakeEngine) => void (e.wakeAnswer = false), (e: FakeEngine) => void (e.ready = new Promise(() => undefined))],
    ['a context whose wake hangs', (e: FakeEngine) => void (e.wakeGate = new Promise(() => undefined)), () => {}],
  ])('%s ends as paused at the limit, shows the audio error and leaves full screen; the next press starts again', async (_name, first, next) => {
    vi.useFakeTimers();
    const s = setup({ settings: settings({ immersive: true, immersiveDelay: 0 }) });
    first(s.engines.last);
    const later = engineFactory(next);
    s.rerender({ createEngine: later.create });
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.immersiveActive).toBe(true);
    act(() => s.t.togglePlay());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(startLimitMs - 1);
    });
    expect(s.t).toMatchObject({ playing: false, audioFailed: false, immersiveActive: true });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(s.t).toMatchObject({ playing: false, audioFailed: true, immersiveActive: false });
    expect(fullscreen.mock.calls.at(-1)).toEqual([false]);
    // The next press is not held back by the start that hangs; an engine that answers plays and the error goes.
    const working = engineFactory();
    s.rerender({ createEngine: working.create });
    for (const e of [...s.engines.made, ...later.made]) {
      e.wakeGate = null;
      e.wakeAnswer = true;
    }
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t).toMatchObject({ playing: true, audioFailed: false });
  });
});

describe('a start that outlives its limit, then a press that plays', () => {
  it.each<[string, (e: FakeEngine, held: Promise<void>) => void]>([
    ['its play still waking in the engine', (e, held) => void (e.playGate = held)],
    ['its wake of the engine\'s context', (e, held) => void (e.wakeGate = held)],
  ])('%s: when the stale start returns at last, the newer start goes on playing', async (_name, hold) => {
    vi.useFakeTimers();
    const s = setup();
    const e = s.engines.last;
    const held = gate();
    hold(e, held.promise);
    act(() => s.t.togglePlay());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(startLimitMs);
    });
    expect(s.t).toMatchObject({ playing: false, audioFailed: true });
    // The wake the stuck start waits for is no more in the way of the next one.
    e.wakeGate = null;
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t).toMatchObject({ playing: true, audioFailed: false });
    expect(s.engines.last.playing).toBe(true);
    held.open();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(startLimitMs);
    });
    expect(s.t).toMatchObject({ playing: true, audioFailed: false });
    expect(s.engines.made).toHaveLength(1);
    expect(s.engines.last.playing).toBe(true);
  });
});

describe('a context slow to start', () => {
  it.each<[string, (e: FakeEngine, n: number) => void, number]>([
    ['the page\'s first context, still starting, is waited for and not replaced', (e, n) => {
      if (n === 0) e.runsFrom = Date.now() + 2500;
      else e.wakeAnswer = false;
    }, 1],
    ['a new engine\'s context, made for one that cannot wake, is waited for', (e, n) => {
      if (n === 0) e.wakeAnswer = false;
      else e.runsFrom = Date.now() + 2500;
    }, 2],
    ['a first context that never starts is replaced, and the new one is waited for', (e, n) => {
      e.runsFrom = Date.now() + (n === 0 ? 60_000 : 2500);
    }, 2],
  ])('%s: the same press plays, as on a busy machine', async (_name, make, engines) => {
    vi.useFakeTimers();
    let n = 0;
    const s = setup({}, (e) => make(e, n++));
    act(() => s.t.togglePlay());
    await act(async () => {
      await vi.advanceTimersByTimeAsync(startLimitMs - 1);
    });
    expect(s.t).toMatchObject({ playing: true, audioFailed: false });
    expect(s.engines.made).toHaveLength(engines);
    expect(s.engines.last.playing).toBe(true);
  });
});

describe('togglePlay', () => {
  it('plays, then pauses', async () => {
    const s = setup();
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(true);
    expect(s.engines.last.plays).toEqual([null]);
    act(() => s.t.togglePlay());
    expect(s.t.playing).toBe(false);
    expect(s.engines.last.playing).toBe(false);
  });

  it('with count-in on, gives the engine the plan\'s count-in for its position', async () => {
    const s = setup({ settings: settings({ countIn: true }) });
    act(() => s.t.seekTo(4));
    act(() => s.t.togglePlay());
    await flush();
    expect(s.engines.last.plays).toEqual([plan.countIn(4)]);
  });

  it('a second press while a start is under way starts no second playback', async () => {
    const s = setup();
    const e = s.engines.last;
    const held = gate();
    e.wakeGate = held.promise;
    act(() => s.t.togglePlay());
    act(() => s.t.togglePlay());
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(false);
    held.open();
    await flush();
    expect(e.wakes).toBe(1);
    expect(e.plays).toHaveLength(1);
    expect(s.engines.made).toHaveLength(1);
    expect(s.t.playing).toBe(true);
  });

  it('a new song arriving while a start is under way leaves the engine stopped', async () => {
    const s = setup();
    const e = s.engines.last;
    const held = gate();
    e.wakeGate = held.promise;
    act(() => s.t.togglePlay());
    s.rerender({ plan: otherPlan });
    held.open();
    await flush();
    expect(e.playing).toBe(false);
    expect(s.t.playing).toBe(false);
    // And the next press plays again.
    e.wakeGate = null;
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(true);
  });

  it.each<[string, (e: FakeEngine) => void]>([
    ['no context ever wakes', (e) => {
      e.wakeAnswer = false;
    }],
    ['the engine reports that its audio did not start', (e) => {
      e.playAnswer = false;
    }],
  ])('when %s, the transport stays paused, says so, and the next press tries again', async (_name, stuck) => {
    const s = setup({}, stuck);
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t).toMatchObject({ playing: false, audioFailed: true });
    expect(s.engines.made.some((e) => e.playing)).toBe(false);
    const wakes = () => s.engines.made.reduce((n, e) => n + e.wakes, 0);
    const before = wakes();
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t.playing).toBe(false);
    expect(wakes()).toBeGreaterThan(before);
    // A press whose gesture lets the audio start plays.
    Object.assign(s.engines.last, { wakeAnswer: true, playAnswer: undefined });
    act(() => s.t.togglePlay());
    await flush();
    expect(s.t).toMatchObject({ playing: true, audioFailed: false });
    expect(s.engines.last.playing).toBe(true);
  });

  it('without a plan does nothing', async () => {
    const s = setup({ plan: null });
    act(() => s.t.togglePlay());
    await flush();
    expect(s.engines.last.plays).toHaveLength(0);
  });
});

describe('immersive play', () => {
  it('counts 3, 2, 1 a second apart in full screen, then plays, and leaves full screen at the end', async () => {
    vi.useFakeTimers();
    const s = setup({ settings: settings({ immersive: true, immersiveDelay: 3, countIn: true }) });
    act(() => s.t.togglePlay());
    expect(s.t.countdown).toBe(3);
    expect(s.t.immersiveActive).toBe(true);
    expect(fullscreen.mock.calls).toEqual([[false], [true]]);
    const seen: (number | null)[] = [];
    for (let i = 0; i < 3; i++) {
      await act(async () => {
        vi.advanceTimersByTime(1000);
      });
      seen.push(s.t.countdown);
      if (i < 2) expect(s.engines.last.plays).toHaveLength(0);
    }
    expect(seen).toEqual([2, 1, null]);
    await flush();
    // The count-in clicks come after the countdown.
    expect(s.engines.last.plays).toEqual([plan.countIn(0)]);
    expect(s.t.playing).toBe(true);
    act(() => s.engines.last.end());
    expect(s.t.immersiveActive).toBe(false);
    expect(fullscreen.mock.calls).toEqual([[false], [true], [false]]);
  });

  it('a press during the countdown stops it and leaves full screen without playing', async () => {
    vi.useFakeTimers();
    const s = setup({ settings: settings({ immersive: true, immersiveDelay: 3 }) });
    act(() => s.t.togglePlay());
    await act(async () => {
      vi.advanceTimersByTime(1000);
    });
    act(() => s.t.togglePlay());
    expect(s.t.countdown).toBeNull();
    await act(async () => {
      vi.advanceTimersByTime(5000);
    });
    expect(s.engines.last.plays).toHaveLength(0);
    expect(s.t.playing).toBe(false);
    expect(fullscreen.mock.calls).toEqual([[false], [true], [false]]);
  });

  it('with delay 0 plays at once, in full screen', async () => {
    const s = setup({ settings: settings({ immersive: true, immersiveDelay: 0 }) });
    act(() => s.t.togglePlay());
    expect(s.t.countdown).toBeNull();
    await flush();
    expect(s.t.playing).toBe(true);
    expect(fullscreen.mock.calls).toEqual([[false], [true]]);
  });
});

describe('seeking and steps', () => {
  it.each([
    // position, bar back target, bar forward target (bars of 2 s)
    [4.3, 2, 6],
    [4.5, 4, 6],
    [1.2, 0, 2],
    [15, 14, 16],
  ])('at %d s: back to %d, forward to %d', (at, back, forward) => {
    const s = setup();
    act(() => s.t.seekTo(at));
    act(() => s.t.barBack());
    expect(s.t.reports.get().position).toBe(back);
    act(() => s.t.seekTo(at));
    act(() => s.t.barForward());
    expect(s.t.reports.get().position).toBe(forward);
    act(() => s.t.toStart());
    expect(s.engines.last.pos).toBe(0);
  });

  it.each([
    [0.5, 0.5], [0.6, 0.5], [0.1, 0.25], [3, 2], [1, 1],
  ])('rate %d is set as %d', (asked, rate) => {
    const s = setup();
    act(() => s.t.setRate(asked));
    expect(s.t.rate).toBe(rate);
    expect(s.engines.last.rate).toBe(rate);
  });
});

describe('reportFrame', () => {
  it('passes at most one report per 1/12 s', () => {
    const s = setup();
    const at = (ms: number, pos: number) => {
      s.setClock(ms);
      act(() => s.t.reportFrame(pos, 'm' + pos));
    };
    at(1000, 1);
    at(1050, 2);
    expect(s.t.reports.get().position).toBe(1);
    expect(s.t.reports.get().leftModeId).toBe('m1');
    at(1084, 3);
    expect(s.t.reports.get().position).toBe(3);
    at(1100, 4);
    expect(s.t.reports.get().position).toBe(3);
  });

  it('leaves the transport as it was: what holds it does not render again for a report', () => {
    const s = setup();
    const before = s.t;
    let heard = 0;
    const stop = before.reports.subscribe(() => heard++);
    s.setClock(1000);
    act(() => s.t.reportFrame(2.5, 'm'));
    expect(s.t).toBe(before);
    expect(heard).toBe(1);
    stop();
  });
});
