// The cost of one scheduler pass at the densest point of a long generated
// plan in the four-reed "master" register. Shared by the runners beside it:
// node.ts (a recording fake context) and page.ts (the real web view).
import type { ScoreEvent } from '../../web/package';
import { makeButtonAccordion } from '../../web/instrument';
import { buildPlan, type PlaybackPlan, type Press } from '../../web/plan';
import { PlaybackEngine, Sampler, zones, type EngineClock } from '../../web/audio';
import { seededRandom as random } from '../../web/testing/random';
import { steppedClock } from '../../web/testing/stepped-clock';

export const PASSES = 1000;
export const TARGET_MEDIAN_MS = 0.3;
export const TARGET_WORST_MS = 2;

const LOOK_AHEAD = 0.15;
const PERIOD = 0.025;

/**
 * A fast waltz in "master" on both hands: bass or a three-note chord on
 * every beat in the left hand; eighths in the right, some beats in
 * sixteenths, some notes three-note chords, some accents.
 */
export function generatedPlan(count = 20000): PlaybackPlan {
  const next = random(7);
  const instrument = makeButtonAccordion('B');
  const events: ScoreEvent[] = [];
  let id = 1;
  let pitch = 72;
  const add = (hand: 'R' | 'L', tick: number, dur: number, pitches: number[]) => {
    events.push({ id: id++, hand, tick, dur, button: hand === 'R' ? 'R-r1-c0' : 'L-r2-c11', pitches, finger: null,
      ...(next() < 0.1 ? { articulations: ['accent'] } : {}) } as ScoreEvent);
  };
  for (let beat = 0; events.length < count; beat++) {
    const tick = beat * 960;
    const root = 48 + ((beat / 3) | 0) % 7;
    if (beat % 3 === 0) add('L', tick, 576, [root - 12, root]);
    else add('L', tick, 576, [root + 7, root + 11, root + 14]);
    const steps = next() < 0.15 ? 4 : 2;
    for (let k = 0; k < steps && events.length < count; k++) {
      pitch = Math.max(62, Math.min(91, pitch + Math.floor(next() * 7) - 3));
      add('R', tick + (k * 960) / steps, 960 / steps, next() < 0.15 ? [pitch - 7, pitch - 3, pitch] : [pitch]);
    }
  }
  const end = events[events.length - 1].tick + 960;
  return buildPlan({
    manifest: { lengthTicks: end },
    instrument,
    score: {
      ppq: 960,
      tempo: [{ tick: 0, bpm: 132 }],
      timeSignatures: [{ tick: 0, num: 3, den: 4 }],
      expression: [{ tick: 0, value: 0.7, shape: 'step' }],
      leftMode: [],
      registers: { right: [{ tick: 0, register: 'master' }], left: [{ tick: 0, register: 'master' }] },
      events,
    },
  });
}

/**
 * The point (score seconds) from which a pass after play or seek starts the
 * most voices: those of the presses under way there and of those that begin
 * within one look-ahead. A press is taken from p when p lies in
 * (start − look-ahead, max(end, start)].
 */
export function densestPoint(presses: readonly Press[], width = LOOK_AHEAD): number {
  const weight = (p: Press) => p.pitches.length * (p.reeds?.length || 1);
  const until = (p: Press) => Math.max(p.end, p.start);
  const closing = [...presses].sort((a, b) => until(a) - until(b));
  let best = 0;
  let bestAt = 0;
  let sum = 0;
  for (let i = 0, c = 0; i < presses.length; i++) {
    const opens = presses[i].start - width;
    while (c < closing.length && until(closing[c]) <= opens) sum -= weight(closing[c++]);
    sum += weight(presses[i]);
    if (sum > best) {
      best = sum;
      bestAt = Math.max(0, opens + 1e-9);
    }
  }
  return bestAt;
}

export interface PassFigures {
  medianMs: number;
  worstMs: number;
  /** The tenth slowest pass: what the worst is when a few passes meet a pause of the machine's. */
  p99Ms: number;
  /** Voices the pass started. */
  voicesStarted: number;
  /** The nodes of the context after the pass: its voices, clicks, the spare voice nodes and the chain. */
  nodesAlive: number;
  /** The median pass over its voices. */
  perVoiceUs: number;
  /**
   * A fixed piece of plain script of about a pass's length, timed the same
   * way after each pass: how far the machine alone spreads the figures.
   */
  control: { medianMs: number; p99Ms: number; worstMs: number };
  /** The tasks that make voice nodes ahead, between passes: median and worst of one task. */
  stockTaskMedianMs: number;
  stockTaskWorstMs: number;
}

export interface AliveFigures {
  /** Score seconds at which they were counted, while playing through the densest point. */
  at: number;
  voices: number;
  sparePairs: number;
  clicks: number;
  /** Two nodes a sampled voice, spare pair and click, and the curve's gain and the compressor. */
  nodes: number;
}

export interface BenchResult {
  presses: number;
  maxReeds: number;
  densestAt: number;
  timerResolutionMs: number;
  /** How one pass is timed: directly, or from a step of a coarse clock by a calibrated spin. */
  timing: string;
  /** A pass right after play or seek lands there: the whole look-ahead at once. */
  window: PassFigures;
  /** A pass while playing through it: the presses of one 25 ms period. */
  steady: PassFigures;
  /** Playing through the densest point on a rendered context, as the page does. */
  playing: AliveFigures;
  ok: boolean;
}

function median(list: number[]): number {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
}

function spread(times: readonly number[]): { medianMs: number; p99Ms: number; worstMs: number } {
  const sorted = [...times].sort((a, b) => a - b);
  return { medianMs: median(sorted), p99Ms: sorted[Math.floor(sorted.length * 0.99) - 1], worstMs: sorted[sorted.length - 1] };
}

// Written, never read: so that the control's loop is not optimised away.
let _controlSink = 0;
/** About 0.15 ms of arithmetic in the web view. */
function controlWork(): void {
  let x = 0;
  for (let i = 0; i < 60000; i++) x += Math.sqrt(i);
  _controlSink += x;
}

function timerResolution(): number {
  let smallest = Infinity;
  for (let i = 0; i < 50; i++) {
    const a = performance.now();
    let b = a;
    while (b === a) b = performance.now();
    smallest = Math.min(smallest, b - a);
  }
  return smallest;
}

type Timer = (fn: () => void) => number;

/**
 * Times one call. The web view's clock moves in 1 ms steps, too coarse for a
 * pass of a fraction of that. There each call starts on a step, and the part
 * of a step left after it is counted by spinning on the clock; the spins of
 * the whole step just before give their rate, so a change in the machine's
 * speed or the spin's compilation does not skew the result.
 */
function makeTimer(resolution: number): { time: Timer; how: string } {
  if (resolution <= 0.01) {
    return {
      time: (fn) => {
        const t0 = performance.now();
        fn();
        return performance.now() - t0;
      },
      how: 'direct',
    };
  }
  const spinsToStep = (): [number, number] => {
    const a = performance.now();
    let b = a;
    let k = 0;
    while (b === a) {
      b = performance.now();
      k++;
    }
    return [b, k];
  };
  return {
    time: (fn) => {
      const [t0] = spinsToStep();
      const [t1, whole] = spinsToStep();
      fn();
      const [t2, left] = spinsToStep();
      return t2 - t1 - (left * (t1 - t0)) / whole;
    },
    how: 'from a clock step, the rest of the step counted by a spin',
  };
}

/** Buffers of the samples' lengths, so that the sampled voice is what is measured. */
export function silentSampler(ctx: BaseAudioContext): Sampler {
  return new Sampler(zones.map((z) => ({ ...z, buffer: ctx.createBuffer(1, Math.ceil((z.loopEnd + 0.01) * 22050), 22050) })));
}

/** A clock whose timeouts wait until the bench runs them, between passes. */
function taskClock() {
  const tasks: (() => void)[] = [];
  const clock: EngineClock = {
    now: () => performance.now(),
    setInterval: () => 0,
    clearInterval: () => {},
    setTimeout: (fn) => tasks.push(fn),
    clearTimeout: () => {},
  };
  return { clock, tasks };
}

/**
 * Calls `step` `count` times, the audio clock of `ctx` moving one period
 * between calls (a rendered context), or standing (a fake one).
 */
export type Stepper = (ctx: BaseAudioContext, count: number, step: () => void) => Promise<void>;

/** For a context that is not rendered: every step at once. */
export const standingSteps: Stepper = async (_ctx, count, step) => {
  for (let i = 0; i < count; i++) step();
};

/**
 * For an offline context: rendered a period at a time, a step at each
 * suspension, and the page's own tasks (the voices' end events) run before
 * rendering goes on, so that stopped voices are let go as in play.
 */
export const renderedSteps: Stepper = async (ctx, count, step) => {
  const offline = ctx as OfflineAudioContext;
  for (let i = 1; i <= count; i++) {
    void offline.suspend(Math.round(i * PERIOD * offline.sampleRate) / offline.sampleRate).then(async () => {
      step();
      await new Promise((resolve) => setTimeout(resolve, 0));
      void offline.resume();
    });
  }
  await offline.startRendering();
};

/**
 * One engine on one context for all the passes of a measure, as in play.
 * Each pass is timed on its own; after it the engine is silenced and its own
 * tasks (making voice nodes ahead) run, each timed too, as they would between
 * the page's 25 ms passes.
 */
export async function runBench(makeContext: (seconds: number) => BaseAudioContext, steps: Stepper = standingSteps,
  passes = PASSES, makeRendered?: (seconds: number) => OfflineAudioContext): Promise<BenchResult> {
  const plan = generatedPlan();
  const at = densestPoint(plan.presses);
  const resolution = timerResolution();
  const { time, how } = makeTimer(resolution);
  // a period for each pass, and one for the first pass and the stock's first fill
  const seconds = (passes + 2) * PERIOD + 0.5;
  const sampler = silentSampler(makeContext(seconds));

  const measure = async (steady: boolean): Promise<PassFigures> => {
    const times: number[] = [];
    const controls: number[] = [];
    const taskTimes: number[] = [];
    let voicesStarted = 0;
    let nodesAlive = 0;
    const ctx = makeContext(seconds);
    const { clock, tasks } = taskClock();
    const runTasks = () => {
      while (tasks.length > 0) {
        const task = tasks.shift()!;
        taskTimes.push(time(task));
      }
    };
    const engine = new PlaybackEngine(ctx as AudioContext, clock, async () => sampler);
    await engine.ready;
    engine.metronome = true;
    engine.load(plan.presses, plan.curve, plan.duration, plan.beats);
    // Steady: earlier passes have placed everything up to one period before the horizon.
    const placed = steady ? at + LOOK_AHEAD - PERIOD : -Infinity;
    const pass = () => engine.tick();
    let k = 0;
    await steps(ctx, passes + 1, () => {
      // The clock as in play: the scheduled position is `at` now.
      engine.cue(at, placed);
      // the first pass: a fresh context does some work of its own on its first nodes
      if (k++ === 0) {
        pass();
      } else {
        times.push(time(pass));
        controls.push(time(controlWork));
        const live = engine.live();
        voicesStarted = live.voices;
        // sampled voices and clicks are two nodes each; the chain is the curve's gain and the compressor
        nodesAlive = 2 * (live.voices + live.clicks + live.spareVoices) + 2;
      }
      // silences what the pass started
      engine.pause();
      runTasks();
      if (k === 1) taskTimes.length = 0;
    });
    const { medianMs, p99Ms, worstMs } = spread(times);
    return {
      medianMs, worstMs, p99Ms, voicesStarted, nodesAlive,
      perVoiceUs: voicesStarted > 0 ? (medianMs * 1000) / voicesStarted : 0,
      control: spread(controls),
      stockTaskMedianMs: taskTimes.length ? median(taskTimes) : 0,
      stockTaskWorstMs: taskTimes.length ? Math.max(...taskTimes) : 0,
    };
  };

  // Let the script engine compile the hot paths first.
  await measure(false);
  const window = await measure(false);
  const steady = await measure(true);
  const playing = makeRendered ? await playThrough(plan, at, sampler, makeRendered) : { at, voices: 0, sparePairs: 0, clicks: 0, nodes: 0 };
  return {
    presses: plan.presses.length,
    maxReeds: Math.max(...plan.presses.map((p) => p.reeds?.length ?? 1)),
    densestAt: at,
    timerResolutionMs: resolution,
    timing: how,
    window,
    steady,
    playing,
    ok: window.medianMs <= TARGET_MEDIAN_MS && window.worstMs <= TARGET_WORST_MS,
  };
}

/**
 * Plays from two seconds before the densest point on a rendered context,
 * a pass every 25 ms of audio time, and counts what is alive when the
 * scheduled position reaches it.
 */
async function playThrough(plan: PlaybackPlan, at: number, sampler: Sampler,
  makeRendered: (seconds: number) => OfflineAudioContext): Promise<AliveFigures> {
  const lead = Math.min(at, 2);
  const seconds = lead + 0.1;
  const ctx = makeRendered(seconds + 0.2);
  const { clock, step: stepClock } = steppedClock();
  const engine = new PlaybackEngine(ctx as unknown as AudioContext, clock, async () => sampler);
  await engine.ready;
  engine.metronome = true;
  engine.load(plan.presses, plan.curve, plan.duration, plan.beats);
  engine.seek(at - lead);
  // the stock's first fill, as after opening a piece
  await new Promise((resolve) => setTimeout(resolve, 50));
  await engine.play();
  let counted: AliveFigures | null = null;
  const step = PERIOD;
  for (let t = step; t < seconds + 0.15; t += step) {
    void ctx.suspend(Math.round(t * ctx.sampleRate) / ctx.sampleRate).then(async () => {
      stepClock();
      // the page runs its other tasks between passes
      await new Promise((resolve) => setTimeout(resolve, 0));
      if (!counted && engine.rawPosition() >= at) {
        const { voices, spareVoices: sparePairs, clicks } = engine.live();
        counted = { at: engine.rawPosition(), voices, sparePairs, clicks, nodes: 2 * (voices + sparePairs + clicks) + 2 };
      }
      void ctx.resume();
    });
  }
  await ctx.startRendering();
  return counted ?? { at, voices: 0, sparePairs: 0, clicks: 0, nodes: 0 };
}
