import { describe, expect, it } from 'vitest';
import type { HandBoard, Instrument, Register, TempoPoint, TimeSignature } from '../package';
import { makeButtonAccordion, makePianoAccordion, registersOf } from '../instrument';
import { TempoMap, expressionAt } from '../audio';
import { barBackTarget, barForwardTarget, buildPlan, duplicatesIndex, maxBeats } from './index';
import { doc, event, ode, odeBpm, score, waltz } from '../testing/plan-fixtures';
import { seededRandom as random } from '../testing/random';

const buttonSet = registersOf(makeButtonAccordion('B'));
const reedsOf = (list: Register[], id: string) => list.find((r) => r.id === id)!.reeds;

describe('presses', () => {
  it.each([
    ['plain', 960, undefined, 960, undefined],
    ['staccato', 960, ['staccato'], 480, undefined],
    ['staccato of one tick', 1, ['staccato'], 1, undefined],
    ['staccato of three ticks', 3, ['staccato'], 1.5, undefined],
    ['accent', 960, ['accent'], 960, 1.4],
    ['staccato and accent', 960, ['accent', 'staccato', 'fermata'], 480, 1.4],
  ])('%s: sounds %d ticks for %d', (_name, dur, articulations, sounding, gain) => {
    const plan = buildPlan(doc(score({ events: [event('R', 960, 'R-r1-c0', { dur, articulations })] }), 0));
    const [press] = plan.presses;
    const ticks = new TempoMap(960, []);
    expect(press.start).toBe(ticks.tickToSeconds(960));
    expect(press.end).toBeCloseTo(ticks.tickToSeconds(960 + sounding), 12);
    expect(press.gain).toBe(gain);
    expect('gain' in press).toBe(gain !== undefined);
  });

  it('carries the reeds of the register in force, like the waltz demos', () => {
    const plan = buildPlan(waltz());
    const at = (hand: string, tick: number) =>
      plan.presses.filter((p) => p.hand === hand && Math.abs(p.start - new TempoMap(960, [{ tick: 0, bpm: 100 }, { tick: 23040, bpm: 88 }]).tickToSeconds(tick)) < 1e-9);
    for (const [hand, tick, id] of [
      ['R', 0, 'bandoneon'], ['R', 11519, 'bandoneon'], ['R', 11520, 'master'], ['R', 31680, 'master'],
      ['L', 0, 'full'], ['L', 11519, 'full'], ['L', 11520, 'master'], ['L', 31680, 'master'],
    ] as const) {
      const list = hand === 'R' ? buttonSet.right : buttonSet.left;
      const found = at(hand, tick);
      expect(found.length, `${hand} at ${tick}`).toBeGreaterThan(0);
      for (const p of found) expect(p.reeds, `${hand} at ${tick}`).toEqual(reedsOf(list, id));
    }
  });

  it('plays the first register throughout with empty change lists or none at all', () => {
    const withLists = buildPlan(ode());
    const noRegisters = ode();
    delete (noRegisters.score as { registers?: unknown }).registers;
    const withoutObject = buildPlan(noRegisters);
    for (const plan of [withLists, withoutObject]) {
      for (const p of plan.presses) expect(p.reeds).toEqual(reedsOf(p.hand === 'R' ? buttonSet.right : buttonSet.left, p.hand === 'R' ? 'clarinet' : 'full'));
      expect(plan.presses.some((p) => p.hand === 'L')).toBe(true);
    }
    expect(withLists.registerAt('R', 3)?.id).toBe('clarinet');
    expect(withLists.registerAt('L', 3)?.id).toBe('full');
  });

  it('falls back to the first register on an unknown id, and gives no reeds to a hand without registers', () => {
    const instrument: Instrument = { ...makeButtonAccordion('B'), registers: { right: buttonSet.right, left: [] } };
    const s = score({
      registers: { right: [{ tick: 0, register: 'oboe' }, { tick: 960, register: 'no-such' }], left: [{ tick: 0, register: 'full' }] },
      events: [event('R', 0, 'R-r1-c0'), event('R', 960, 'R-r1-c0'), event('L', 960, 'L-r2-c11')],
    });
    const plan = buildPlan(doc(s, 0, instrument));
    expect(plan.presses[0].reeds).toEqual(reedsOf(buttonSet.right, 'oboe'));
    expect(plan.presses[1].reeds).toEqual(reedsOf(buttonSet.right, 'clarinet'));
    expect('reeds' in plan.presses[2]).toBe(false);
    expect(plan.registerAt('L', 1)).toBeUndefined();
  });

  it.each([
    ['left bass, finger 3', 'L', 'L-r2-c11', 3, 0, true],
    ['left bass, finger 4', 'L', 'L-r2-c11', 4, 0, false],
    ['left counterbass, finger 4', 'L', 'L-r1-c11', 4, 0, true],
    ['left major chord, finger 2', 'L', 'L-r3-c11', 2, 0, true],
    ['left, finger null', 'L', 'L-r2-c11', null, 0, true],
    ['right, finger null', 'R', 'R-r1-c0', null, 0, false],
    ['right, finger 3', 'R', 'R-r1-c0', 3, 0, false],
    // Row 3 sounds a free-bass note once "selective" is in force: no customary finger.
    ['left row 3 in free bass, finger 2', 'L', 'L-r3-c0', 2, 23040, false],
    ['left row 3 in Stradella, finger 2', 'L', 'L-r3-c0', 2, 0, true],
  ])('%s: fingerHidden %s', (_name, hand, button, finger, tick, hiddenFinger) => {
    const plan = buildPlan(waltz([event(hand as 'R' | 'L', tick as number, button as string, { finger: finger as number | null })]));
    expect(plan.presses[0].fingerHidden).toBe(hiddenFinger);
  });
});

describe('duration and beats', () => {
  it('lasts "ode-to-joy" 30660 ticks at the demo tempo, 8 bars', () => {
    const plan = buildPlan(ode());
    expect(plan.duration).toBeCloseTo((30660 * 60) / (odeBpm * 960), 9);
    expect(Math.floor(plan.duration * 1e4)).toBe(174204);
    expect(plan.barBeat(plan.duration - 0.001).bar).toBe(8);
  });

  it.each([
    ['a note ending after the length', 3840, 1920, 3840, 3],
    ['a missing length', undefined, 1920, 960, 1.5],
    ['a length that is no number', 'long', 1920, 960, 1.5],
    ['a negative length and no notes', -960, null, 0, 0],
    ['no length and no notes', undefined, null, 0, 0],
  ])('%s', (_name, lengthTicks, tick, dur, duration) => {
    const events = tick === null ? [] : [event('R', tick as number, 'R-r1-c0', { dur: dur as number })];
    const plan = buildPlan(doc(score({ events }), lengthTicks as number));
    expect(plan.duration).toBeCloseTo(duration as number, 12);
    expect(plan.beats.every((b) => Number.isFinite(b.time))).toBe(true);
  });

  it('clicks 36 beats in the waltz, accents on every bar line', () => {
    const plan = buildPlan(waltz());
    expect(plan.barBeat(plan.duration - 0.001).bar).toBe(12);
    expect(plan.duration).toBeCloseTo(22.5818, 4);
    const map = new TempoMap(960, [{ tick: 0, bpm: 100 }, { tick: 23040, bpm: 88 }]);
    expect(plan.beats).toEqual(Array.from({ length: 36 }, (_, k) => ({ time: map.tickToSeconds(960 * k), accent: k % 3 === 0 })));
  });

  it('restarts the accent count at each signature, after an incomplete bar too', () => {
    const s = score({ timeSignatures: [{ tick: 0, num: 4, den: 4 }, { tick: 1920, num: 3, den: 8 }], tempo: [] });
    const plan = buildPlan(doc(s, 1920 + 1440 * 2));
    expect(plan.beats.map((b) => [b.time, b.accent])).toEqual([
      [0, true], [0.5, false],
      [1, true], [1.25, false], [1.5, false], [1.75, true], [2, false], [2.25, false],
    ]);
  });

  it('copies the curve and the mode changes in seconds', () => {
    const plan = buildPlan(waltz());
    expect(plan.modes).toEqual([{ time: 14.4, mode: 'selective' }]);
    expect(plan.curve.map((p) => [p.value, p.shape])).toEqual([[0.55, 'step'], [0.55, 'step'], [0.8, 'linear'], [0.42, 'linear'], [0.67, 'step']]);
    expect(expressionAt(plan.curve, 7.2)).toBeCloseTo(0.675, 9);
    expect(expressionAt(plan.curve, 14.4)).toBe(0.67);
  });

  it('stays finite and bounded on unusable tempo, signature and length values', () => {
    const s = score({
      ppq: 0,
      tempo: [{ tick: 0, bpm: 0 }, { tick: 960, bpm: -5 }],
      timeSignatures: [{ tick: 0, num: 0, den: 4 }, { tick: 960, num: 3, den: 0 }],
      events: [event('R', 0, 'R-r1-c0')],
    });
    const plan = buildPlan(doc(s, 1e12));
    expect(Number.isFinite(plan.duration)).toBe(true);
    expect(plan.beats.length).toBe(maxBeats);
    expect(plan.barBeat(10)).toEqual({ bar: 6, beat: 1 }); // 120 bpm, 4/4
    expect(plan.barTime(3)).toBe(4);
    expect(plan.countIn(0)).toEqual({ beats: 4, interval: 0.5, barBeats: 4 });
  });
});

describe('bar arithmetic of the plan', () => {
  it('finds bar n, beat 1 at the start of every bar, at any tempo and metre', () => {
    const next = random(3);
    const dens = [2, 4, 8, 16];
    for (let round = 0; round < 60; round++) {
      const signatures: TimeSignature[] = [];
      let tick = 0;
      while (tick < 200 * 3840) {
        signatures.push({ tick, num: 1 + Math.floor(next() * 7), den: dens[Math.floor(next() * 4)] });
        tick += 480 * (1 + Math.floor(next() * 40));
      }
      const tempo: TempoPoint[] = [{ tick: 0, bpm: round === 0 ? odeBpm : 30 + next() * 200 }];
      for (let c = 0; c < 50; c++) tempo.push({ tick: Math.floor(next() * 200 * 3840), bpm: 30 + next() * 200 + next() / 7 });
      const plan = buildPlan(doc(score({ tempo, timeSignatures: signatures }), 200 * 3840));
      for (let bar = 1; bar <= 200; bar++) {
        const got = plan.barBeat(plan.barTime(bar));
        if (got.bar !== bar || got.beat !== 1) throw new Error(`round ${round}: bar ${bar} gives ${JSON.stringify(got)}`);
      }
    }
  });

  it('gives the new register at the exact time of a change, whatever the tempo', () => {
    const next = random(9);
    for (let round = 0; round < 200; round++) {
      const tempo: TempoPoint[] = [{ tick: 0, bpm: 40 + next() * 200 }];
      for (let c = 0; c < 20; c++) tempo.push({ tick: Math.floor(next() * 1e6), bpm: 40 + next() * 200 });
      const ids = ['oboe', 'organ', 'master', 'piccolo'];
      let tick = 0;
      const changes = Array.from({ length: 10 }, (_, i) => ({ tick: (tick += 1 + Math.floor(next() * 90000)), register: ids[i % 4] }));
      const plan = buildPlan(doc(score({ tempo, registers: { right: changes, left: [] } }), 0));
      const map = new TempoMap(960, tempo);
      for (const c of changes) expect(plan.registerAt('R', map.tickToSeconds(c.tick))?.id).toBe(c.register);
      expect(plan.registerAt('R', map.tickToSeconds(changes[0].tick - 1))?.id).toBe('clarinet');
    }
  });

  it.each([
    ['3/4 at 100 bpm from the start', waltz(), 0, { beats: 3, interval: 0.6, barBeats: 3 }],
    ['the waltz at 16 s (88 bpm)', waltz(), 16, { beats: 3, interval: 60 / 88, barBeats: 3 }],
    ['2/4 pick-up before 4/4', doc(score({ timeSignatures: [{ tick: 0, num: 2, den: 4 }, { tick: 1920, num: 4, den: 4 }] }), 9600), 0, { beats: 6, interval: 0.5, barBeats: 4 }],
    ['inside the pick-up bar', doc(score({ timeSignatures: [{ tick: 0, num: 2, den: 4 }, { tick: 1920, num: 4, den: 4 }] }), 9600), 0.25, { beats: 2, interval: 0.5, barBeats: 2 }],
    ['1/4 pick-up before 4/4', doc(score({ timeSignatures: [{ tick: 0, num: 1, den: 4 }, { tick: 960, num: 4, den: 4 }] }), 9600), 0, { beats: 7, interval: 0.5, barBeats: 4 }],
    ['a 2/4 first bar as long as the 4/8 bar after it is no pick-up', doc(score({ timeSignatures: [{ tick: 0, num: 2, den: 4 }, { tick: 1920, num: 4, den: 8 }] }), 9600), 0, { beats: 2, interval: 0.5, barBeats: 2 }],
    ['a full first bar before 3/4', doc(score({ timeSignatures: [{ tick: 0, num: 4, den: 4 }, { tick: 3840, num: 3, den: 4 }] }), 9600), 0, { beats: 4, interval: 0.5, barBeats: 4 }],
    ['no signatures', doc(score({ timeSignatures: [] }), 9600), 1, { beats: 4, interval: 0.5, barBeats: 4 }],
    ['3/16 pick-up before 6/8 (4.5 beats lacking, halves up)', doc(score({ timeSignatures: [{ tick: 0, num: 3, den: 16 }, { tick: 720, num: 6, den: 8 }] }), 9600), 0, { beats: 11, interval: 0.25, barBeats: 6 }],
  ])('count-in, %s', (_name, document, seconds, expected) => {
    const got = buildPlan(document).countIn(seconds);
    expect(got.beats).toBe(expected.beats);
    expect(got.barBeats).toBe(expected.barBeats);
    expect(got.interval).toBeCloseTo(expected.interval, 12);
  });

  // 4/4 at 120 bpm: bars last 2 s.
  const steady = buildPlan(doc(score({ tempo: [] }), 3840 * 8));
  it.each([
    ['0.3 s into bar 3', 4.3, 2],
    ['0.5 s into bar 3', 4.5, 4],
    ['exactly 0.4 s into bar 3', 4.4, 2],
    ['the start of bar 3', 4, 2],
    ['inside bar 1', 1.7, 0],
    ['the start of bar 1', 0, 0],
    ['0.2 s into bar 2', 2.2, 0],
  ])('bar back from %s (%d s) goes to %d s', (_name, t, target) => {
    expect(barBackTarget(steady, t)).toBeCloseTo(target, 12);
  });

  it('bar back at exactly 0.4 s into a bar at a fractional tempo still goes a bar back', () => {
    const plan = buildPlan(ode());
    for (let bar = 2; bar <= 8; bar++) expect(barBackTarget(plan, plan.barTime(bar) + 0.4)).toBe(plan.barTime(bar - 1));
  });

  it.each([
    ['inside bar 1', 0.7, 2],
    ['at the exact start of bar 3', 4, 6],
    ['in the last bar', 15.1, 16],
  ])('bar forward from %s (%d s) goes to %d s', (_name, t, target) => {
    expect(barForwardTarget(steady, t)).toBeCloseTo(target, 12);
  });

  it('bar forward from the last bar of the waltz stops at the end', () => {
    const plan = buildPlan(waltz());
    expect(barForwardTarget(plan, 21)).toBe(plan.duration);
    expect(barForwardTarget(plan, plan.barTime(5))).toBe(plan.barTime(6));
  });
});

describe('duplicates', () => {
  const b = makeButtonAccordion('B');
  const plan = buildPlan(doc(score(), 0, b));
  it.each([
    ['R', 'main', 'R-r1-c0', ['R-r4-c1']],
    ['R', 'main', 'R-r4-c1', ['R-r1-c0']],
    ['L', 'selective', 'L-r3-c0', ['L-r6-c1']],
    ['L', 'ready', 'L-r3-c11', []],
    ['L', 'ready', 'L-r2-c11', []],
    ['L', 'selective', 'L-r2-c11', []],
    ['R', 'no-such-mode', 'R-r1-c0', []],
    ['R', 'main', 'R-nothing', []],
  ])('%s %s %s → %j', (hand, mode, button, expected) => {
    expect(plan.duplicatesOf(hand as 'R' | 'L', mode, button)).toEqual(expected);
  });

  it('gives no Stradella button a duplicate, nor a bass button in free bass', () => {
    for (const button of b.leftHand.buttons) {
      expect(plan.duplicatesOf('L', 'ready', button.id)).toEqual([]);
      if (button.row <= 2) expect(plan.duplicatesOf('L', 'selective', button.id)).toEqual([]);
    }
  });

  it('groups by the pitch list as stored, in stored order, only exact sounds', () => {
    const board: HandBoard = {
      kind: 'chromatic', fingers: [1, 2, 3, 4, 5], buttons: [],
      modes: [{
        id: 'm', name: { en: 'M' },
        map: {
          a: { pitches: [60, 64], match: 'exact', role: 'note' },
          b: { pitches: [64, 60], match: 'exact', role: 'note' },
          c: { pitches: [60, 64], match: 'exact', role: 'note' },
          d: { pitches: [60, 64], match: 'pitchClass', role: 'major', root: 0 },
          e: { pitches: [60, 64], match: 'exact', role: 'note' },
          f: { pitches: [61], match: 'exact', role: 'note' },
        },
      }],
    };
    const index = duplicatesIndex(board, 'm');
    expect([...index.entries()]).toEqual([['a', ['c', 'e']], ['c', ['a', 'e']], ['e', ['a', 'c']]]);
    expect(duplicatesIndex(board, 'm')).toBe(index);
    expect(duplicatesIndex({ ...board }, 'm')).not.toBe(index);
  });

  it('every built-in treble duplicate is a button of rows 4 and 5 or its twin', () => {
    for (const instrument of [makeButtonAccordion('B'), makeButtonAccordion('C'), makePianoAccordion()]) {
      const index = duplicatesIndex(instrument.rightHand, 'main');
      for (const [button, others] of index) {
        const pitches = instrument.rightHand.modes[0].map[button].pitches;
        for (const o of others) expect(instrument.rightHand.modes[0].map[o].pitches).toEqual(pitches);
      }
      expect(index.size).toBe(instrument.id === 'piano-accordion' ? 0 : 2 * 42);
    }
  });
});
