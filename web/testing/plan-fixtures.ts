// Documents shaped like the demos, for the plan, engine and stage tests.
import type { ExpressionPoint, Instrument, Score, ScoreEvent, TimeSignature } from '../format';
import { makeButtonAccordion } from '../instrument';
import type { PlanDocument } from '../plan';
import { buildEvent, buildScore, idSequence } from './score-builder';

export const odeBpm = 109.99990833340972;

const nextId = idSequence();
export function event(hand: 'R' | 'L', tick: number, button: string, more: Partial<ScoreEvent> = {}): ScoreEvent {
  return buildEvent({ id: nextId(), hand, tick, button, finger: 1, ...more });
}

export const score = buildScore;

export function doc(s: Score, lengthTicks: number, instrument: Instrument = makeButtonAccordion('B')): PlanDocument {
  return { manifest: { lengthTicks }, instrument, score: s };
}

const waltzExpression: ExpressionPoint[] = [
  { tick: 0, value: 0.55, shape: 'step' },
  { tick: 8640, value: 0.55, shape: 'step' },
  { tick: 14400, value: 0.8, shape: 'linear' },
  { tick: 23040, value: 0.42, shape: 'linear' },
  { tick: 23040, value: 0.67, shape: 'step' },
];

/** Twelve bars of 3/4, 100 then 88 bpm, register and bass-mode changes like the waltz demos. */
export function waltz(events: ScoreEvent[] = waltzEvents()): PlanDocument {
  const signatures: TimeSignature[] = [{ tick: 0, num: 3, den: 4 }];
  return doc(
    score({
      tempo: [{ tick: 0, bpm: 100 }, { tick: 23040, bpm: 88 }],
      timeSignatures: signatures,
      expression: waltzExpression,
      leftMode: [{ tick: 23040, mode: 'selective' }],
      registers: { right: [{ tick: 0, register: 'bandoneon' }, { tick: 11520, register: 'master' }], left: [{ tick: 11520, register: 'master' }] },
      events,
    }),
    34560,
  );
}

export function waltzEvents(): ScoreEvent[] {
  const list: ScoreEvent[] = [];
  for (let bar = 0; bar < 12; bar++) {
    const tick = bar * 2880;
    list.push(event('L', tick, bar < 8 ? 'L-r2-c11' : 'L-r3-c0', { dur: 960, finger: 3 }));
    list.push(event('R', tick, 'R-r1-c0', { dur: 1920, finger: 2 }));
    list.push(event('R', tick + 1920, 'R-r2-c3', { dur: 960, finger: 3 }));
  }
  list.push(event('R', 11519, 'R-r3-c4', { dur: 1 }));
  list.push(event('L', 11519, 'L-r3-c11', { dur: 1, finger: 2 }));
  return list.sort((a, b) => a.tick - b.tick);
}

/** Eight bars of 4/4 at the demo's fractional tempo, empty register changes. */
export function ode(): PlanDocument {
  const events: ScoreEvent[] = [];
  for (let tick = 0; tick < 30660 - 960; tick += 960) {
    events.push(event('R', tick, 'R-r2-c6', { dur: 960 }));
    if (tick % 3840 === 0) events.push(event('L', tick, 'L-r2-c11', { dur: 1920, finger: 3 }));
  }
  events.push(event('R', 29700, 'R-r1-c6', { dur: 960 }));
  return doc(score({ tempo: [{ tick: 0, bpm: odeBpm }], events }), 30660);
}
