// The cost of one scheduler pass at the densest point of a long generated
// plan in the four-reed "master" register. Shared by the runners beside it:
// node.ts (a recording fake context) and page.ts (the real web view).
import type { ScoreEvent } from '../../web/package';
import { makeButtonAccordion } from '../../web/instrument';
import { buildPlan, type PlaybackPlan, type Press } from '../../web/plan';
import { PlaybackEngine, Sampler, zones, type EngineClock } from '../../web/audio';
import { seededRandom as random } from '../../web/testing/random';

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

/** The window start (score seconds) at which the most voices begin within one look-ahead. */
export function densestPoint(presses: readonly Press[], width = LOOK_AHEAD): number {
  const weight = (p: Press) => p.pitches.length * (p.reeds?.length || 1);
  let best = 0;
  let bestAt = 0;
  let sum = 0;
  let j = 0;
  for (let i = 0; i < presses.length; i++) {
    sum += weight(presses[i]);
    while (presses[j].start < presses[i].start - width) sum -= weight(presses[j++]);
    if (sum > best) {
      best = sum;
      bestAt = Math.max(0, presses[i].start - width + 1e-9);
    }
  }
  return bestAt;
}

const quietClock: EngineClock = {
  now: () => performance.now(),
  setInterval: () => 0,
  clearInterval: () => {},
  setTimeout: () => 0,
  clearTimeout: () => {},
};

export interface PassFigures {
  medianMs: number;
  worstMs: number;
  voicesAlive: number;
  nodesAlive: number;
  /** The median pass over its voices: what one voice's nodes cost to make. */
  perVoiceUs: number;
}

export interface BenchResult {
  presses: number;
  maxReeds: number;
  densestAt: number;
  timerResolutionMs: number;
  /** Passes timed together, when the clock is too coarse for one. */
  passesPerReading: number;
  /** A pass right after play or seek lands there: the whole look-ahead at once. */
  window: PassFigures;
  /** A pass while playing through it: the presses of one 25 ms period. */
  steady: PassFigures;
  ok: boolean;
}

function median(list: number[]): number {
  const s = [...list].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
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

/** Buffers of the samples' lengths, so that the sampled voice is what is measured. */
export function silentSampler(ctx: BaseAudioContext): Sampler {
  return new Sampler(zones.map((z) => ({ ...z, buffer: ctx.createBuffer(1, Math.ceil((z.loopEnd + 0.01) * 22050), 22050) })));
}

/**
 * `makeContext` gives a context that is never rendered; a fresh one every
 * hundred passes, since nodes of a context that does not run are never let go.
 */
export async function runBench(makeContext: () => BaseAudioContext, passes = PASSES): Promise<BenchResult> {
  const plan = generatedPlan();
  const at = densestPoint(plan.presses);
  const resolution = timerResolution();
  // A clock of 1 ms steps cannot time a pass of a fraction of that.
  const perReading = resolution > 0.01 ? 10 : 1;
  const sampler = silentSampler(makeContext());

  const measure = async (steady: boolean): Promise<PassFigures> => {
    const times: number[] = [];
    let voicesAlive = 0;
    let clicks = 0;
    const readingsPerContext = Math.max(1, 100 / perReading);
    for (let c = 0; c < passes / perReading / readingsPerContext; c++) {
      const ctx = makeContext();
      const engine = new PlaybackEngine(ctx as AudioContext, quietClock, async () => sampler);
      await engine.ready;
      engine.metronome = true;
      engine.load(plan.presses, plan.curve, plan.duration, plan.beats);
      // The clock as in play: the scheduled position is `at` now.
      engine.anchorPos = at;
      engine.anchorCtx = ctx.currentTime;
      engine.restartCursors();
      if (steady) {
        // Earlier passes have placed everything up to one period before the horizon.
        const placed = at + LOOK_AHEAD - PERIOD;
        while (engine.nextIndex < engine.notes.length && engine.notes[engine.nextIndex].start < placed) engine.nextIndex++;
        while (engine.nextClick < engine.clicks.length && engine.clicks[engine.nextClick].time < placed) engine.nextClick++;
      }
      const cursors = [engine.nextIndex, engine.nextClick];
      const pass = () => {
        engine.playing = true;
        engine.previous = null;
        [engine.nextIndex, engine.nextClick] = cursors;
        engine.tick();
      };
      pass(); // a fresh context does some work of its own on its first nodes
      engine.silence();
      for (let r = -1; r < readingsPerContext; r++) {
        const t0 = performance.now();
        for (let j = 0; j < perReading; j++) pass();
        const t1 = performance.now();
        if (r >= 0) times.push((t1 - t0) / perReading);
        voicesAlive = engine.voices.size / perReading;
        clicks = engine.clickStops.size / perReading;
        engine.silence();
      }
      engine.playing = false;
    }
    // a sampled voice is a buffer source and a gain; a click an oscillator and a gain;
    // the chain adds the curve's gain and the compressor
    const medianMs = median(times);
    return {
      medianMs, worstMs: Math.max(...times), voicesAlive, nodesAlive: voicesAlive * 2 + clicks * 2 + 2,
      perVoiceUs: voicesAlive > 0 ? (medianMs * 1000) / voicesAlive : 0,
    };
  };

  // Let the script engine compile the hot paths first.
  await measure(false);
  const window = await measure(false);
  const steady = await measure(true);
  return {
    presses: plan.presses.length,
    maxReeds: Math.max(...plan.presses.map((p) => p.reeds?.length ?? 1)),
    densestAt: at,
    timerResolutionMs: resolution,
    passesPerReading: perReading,
    window,
    steady,
    ok: window.medianMs <= TARGET_MEDIAN_MS && window.worstMs <= TARGET_WORST_MS,
  };
}
