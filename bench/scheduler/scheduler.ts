// The cost of one scheduler pass at the densest point of a long generated
// plan in the four-reed "master" register. Shared by the runners beside it:
// node.ts (a recording fake context) and page.ts (the real web view).
import type { ScoreEvent } from '../../web/package';
import { makeButtonAccordion } from '../../web/instrument';
import { buildPlan, type PlaybackPlan, type Press } from '../../web/plan';
import { PlaybackEngine, Sampler, zones, type EngineClock } from '../../web/audio';

export const PASSES = 1000;
export const TARGET_MEDIAN_MS = 0.3;
export const TARGET_WORST_MS = 2;

const LOOK_AHEAD = 0.15;
const PERIOD = 0.025;

function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A waltz texture with runs and chords, both hands in "master". */
export function generatedPlan(count = 20000): PlaybackPlan {
  const next = random(7);
  const instrument = makeButtonAccordion('B');
  const events: ScoreEvent[] = [];
  let tick = 0;
  let pitch = 67;
  for (let id = 1; id <= count; id++) {
    if (next() < 0.45) tick += next() < 0.2 ? 120 : 240;
    const hand = next() < 0.6 ? 'R' : 'L';
    pitch = Math.max(53, Math.min(89, pitch + Math.floor(next() * 7) - 3));
    const pitches = hand === 'R'
      ? (next() < 0.3 ? [pitch, pitch + 4, pitch + 7] : [pitch])
      : (next() < 0.5 ? [pitch - 24] : [pitch - 12, pitch - 8, pitch - 5]);
    const dur = [120, 240, 480, 960, 1920][Math.floor(next() * 5)];
    events.push({ id, hand, tick, dur, button: hand === 'R' ? 'R-r1-c0' : 'L-r2-c11', pitches, finger: null,
      ...(next() < 0.1 ? { articulations: ['accent'] } : {}) } as ScoreEvent);
  }
  return buildPlan({
    manifest: { lengthTicks: tick + 1920 },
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
}

export interface BenchResult {
  presses: number;
  reedsPerVoice: number;
  densestAt: number;
  timerResolutionMs: number;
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

export async function runBench(ctx: BaseAudioContext, passes = PASSES): Promise<BenchResult> {
  const plan = generatedPlan();
  const engine = new PlaybackEngine(ctx as AudioContext, quietClock, async (c) => silentSampler(c));
  await engine.ready;
  engine.metronome = true;
  engine.load(plan.presses, plan.curve, plan.duration, plan.beats);
  const at = densestPoint(plan.presses);

  const measure = (steady: boolean): PassFigures => {
    const times: number[] = [];
    let voicesAlive = 0;
    let clicks = 0;
    for (let i = 0; i < passes; i++) {
      // Put the clock so that the scheduled position is `at` now, as in play.
      engine.playing = true;
      engine.previous = null;
      engine.anchorPos = at;
      engine.anchorCtx = ctx.currentTime;
      engine.restartCursors();
      if (steady) {
        // Earlier passes have already placed everything up to one period before the horizon.
        const placed = at + LOOK_AHEAD - PERIOD;
        while (engine.nextIndex < engine.notes.length && engine.notes[engine.nextIndex].start < placed) engine.nextIndex++;
        while (engine.nextClick < engine.clicks.length && engine.clicks[engine.nextClick].time < placed) engine.nextClick++;
      }
      const t0 = performance.now();
      engine.tick();
      const t1 = performance.now();
      times.push(t1 - t0);
      voicesAlive = engine.voices.size;
      clicks = engine.clickStops.size;
      engine.silence();
      engine.playing = false;
    }
    // a sampled voice is a buffer source and a gain; a click an oscillator and a gain;
    // the chain adds the curve's gain and the compressor
    return { medianMs: median(times), worstMs: Math.max(...times), voicesAlive, nodesAlive: voicesAlive * 2 + clicks * 2 + 2 };
  };

  // Let the script engine compile the hot paths and settle the plan's garbage first.
  measure(false);
  measure(true);
  const window = measure(false);
  const steady = measure(true);
  return {
    presses: plan.presses.length,
    reedsPerVoice: plan.presses[0].reeds?.length ?? 1,
    densestAt: at,
    timerResolutionMs: timerResolution(),
    window,
    steady,
    ok: window.medianMs <= TARGET_MEDIAN_MS && window.worstMs <= TARGET_WORST_MS,
  };
}
