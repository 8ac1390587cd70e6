// Plan building and per-frame highlight cost on a long generated score.
// Run: node --expose-gc --import tsx bench/plan-timing.ts
// (exit status 1 when a target is missed)
import { performance } from 'node:perf_hooks';
import type { ScoreEvent, SongDocument } from '../web/package';
import { makeButtonAccordion } from '../web/instrument';
import { buildPlan, buttonStates, leftModeAtTime } from '../web/plan';
import { seededRandom as random } from '../web/testing/random';

const planTargetMs = 30;
const statesTargetUs = 20;

function generate(count: number): SongDocument {
  const next = random(2024);
  const instrument = makeButtonAccordion('B');
  const right = Object.keys(instrument.rightHand.modes[0].map);
  const ready = instrument.leftHand.modes[0].map;
  const selective = instrument.leftHand.modes[1].map;
  const events: ScoreEvent[] = [];
  const leftMode: { tick: number; mode: string }[] = [];
  let tick = 0;
  let mode = 'ready';
  for (let id = 1; id <= count; id++) {
    // Chords and runs: two to three events per eighth on average.
    if (next() < 0.4) tick += 480;
    if (tick % 30720 === 0 && leftMode[leftMode.length - 1]?.tick !== tick) {
      mode = mode === 'ready' ? 'selective' : 'ready';
      leftMode.push({ tick, mode });
    }
    const hand = next() < 0.6 ? 'R' : 'L';
    const map = mode === 'ready' ? ready : selective;
    const left = Object.keys(map);
    const button = hand === 'R' ? right[Math.floor(next() * right.length)] : left[Math.floor(next() * left.length)];
    const pitches = hand === 'R' ? instrument.rightHand.modes[0].map[button].pitches : map[button].pitches;
    const articulations = next() < 0.1 ? ['staccato'] : next() < 0.05 ? ['accent'] : undefined;
    events.push({ id, hand, tick, dur: 240 * (1 + Math.floor(next() * 8)), button, pitches, finger: 1 + Math.floor(next() * 5), articulations });
  }
  const tempo = [{ tick: 0, bpm: 109.99990833340972 }];
  const signatures = [{ tick: 0, num: 4, den: 4 }];
  for (let t = 3840 * 16; t < tick; t += 3840 * 16) {
    tempo.push({ tick: t, bpm: 60 + next() * 100 });
    signatures.push({ tick: t, num: 2 + Math.floor(next() * 5), den: 4 });
  }
  const ids = ['clarinet', 'master', 'bandoneon', 'oboe'];
  const changes = (step: number) => Array.from({ length: Math.floor(tick / step) }, (_, i) => ({ tick: i * step, register: ids[i % 4] }));
  return {
    manifest: { format: 'brevpack', formatVersion: 1, meta: { title: { en: 'Bench' } }, lengthTicks: tick + 3840 },
    instrument,
    score: {
      ppq: 960, tempo, timeSignatures: signatures, expression: [{ tick: 0, value: 0.7, shape: 'step' }],
      leftMode, registers: { right: changes(7680), left: changes(15360) }, events,
    },
  };
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Collect before each timed plan so that one run does not pay for the
// garbage of the runs before it (when node runs with --expose-gc).
const collect = (globalThis as { gc?: () => void }).gc ?? (() => {});

const document = generate(20_000);

const firstStart = performance.now();
let plan = buildPlan(document);
const firstMs = performance.now() - firstStart;
const planRuns: number[] = [];
for (let i = 0; i < 30; i++) {
  collect();
  const s = performance.now();
  plan = buildPlan(document);
  planRuns.push(performance.now() - s);
}
const planMs = median(planRuns);

const next = random(7);
const times = Array.from({ length: 1000 }, () => next() * plan.duration);
const hidden = { R: false, L: false };
const firstMode = document.instrument.leftHand.modes[0].id;
const calls: number[] = [];
let lit = 0;
for (let round = 0; round < 11; round++) {
  for (const t of times) {
    const s = performance.now();
    const state = buttonStates(plan, t, 1, hidden, { R: 'main', L: leftModeAtTime(plan, t, firstMode) });
    const took = performance.now() - s;
    if (round > 0) calls.push(took * 1000);
    lit += state.R.size + state.L.size;
  }
}
const statesUs = median(calls);

console.log(`score: ${document.score.events.length} events, ${plan.duration.toFixed(1)} s, ${plan.beats.length} beats`);
console.log(`buildPlan: median ${planMs.toFixed(2)} ms over 30 runs (fastest ${Math.min(...planRuns).toFixed(2)} ms, first run ${firstMs.toFixed(2)} ms), target ≤ ${planTargetMs} ms`);
console.log(`buttonStates: median ${statesUs.toFixed(2)} µs per call over 1000 times × 10 rounds (${(lit / 11000).toFixed(1)} buttons lit on average), target ≤ ${statesTargetUs} µs`);
const ok = planMs <= planTargetMs && statesUs <= statesTargetUs;
console.log(ok ? 'targets met' : 'TARGET MISSED');
process.exit(ok ? 0 : 1);
