import { describe, expect, it } from 'vitest';
import { samePitches, validateScore } from './index';
import { bassC, doc, ev, rightC } from '../testing/package-fixtures';
import type { ScoreEvent } from '../format';

const codes = (events: ScoreEvent[], extra = {}) => validateScore(doc(events, extra)).map((i) => i.code);

describe('samePitches', () => {
  it.each([
    [[55, 60, 64], [64, 55, 60], true],
    [[36, 48], [36], false],
    [[60, 60], [60], false],
    [[60], [60, 60], false],
    [[55, 60, 64], [55, 60, 65], false],
    [[], [], true],
  ])('%j vs %j', (a, b, same) => {
    const copy = [...b];
    expect(samePitches(a, b)).toBe(same);
    expect(b).toEqual(copy);
  });
});

describe('score-level checks', () => {
  it('reports ppq and missing starts in order', () => {
    const issues = validateScore(doc([], { ppq: 0, tempo: [], expression: [{ tick: 10, value: 1, shape: 'step' }] }));
    expect(issues.map((i) => [i.code, i.message])).toEqual([
      ['bad-ppq', 'ppq must be positive'],
      ['missing-start', 'tempo must start at tick 0'],
      ['missing-start', 'expression must start at tick 0'],
    ]);
    expect(issues.every((i) => i.level === 'error' && !('eventId' in i))).toBe(true);
  });

  it.each([
    [{ ppq: '960' }, ['bad-ppq']],
    [{ ppq: undefined }, ['bad-ppq']],
    [{ timeSignatures: [{ tick: '0', num: 4, den: 4 }] }, ['missing-start']],
    [{ leftMode: [{ tick: 0, mode: 'ready' }, { tick: 10, mode: 'musette' }] }, ['unknown-mode']],
  ])('%j → %j', (extra, expected) => {
    expect(codes([], extra)).toEqual(expected);
  });

  it('warns about unknown registers, right before left, and treats missing lists as empty', () => {
    const issues = validateScore(doc([], { registers: { left: [{ tick: 0, register: 'celeste' }], right: [{ tick: 0, register: 'violin' }] } }));
    expect(issues.map((i) => [i.level, i.message])).toEqual([
      ['warning', 'unknown right-hand register "violin"'],
      ['warning', 'unknown left-hand register "celeste"'],
    ]);
    expect(validateScore(doc([], { registers: undefined }))).toEqual([]);
    expect(validateScore(doc([], { registers: { right: [{ tick: 0, register: 'master' }] } as never }))).toEqual([]);
  });

  it.each(['tempo', 'timeSignatures', 'expression', 'leftMode', 'events'])('fails without a %s list', (key) => {
    expect(() => validateScore(doc([], { [key]: null }))).toThrow();
    expect(() => validateScore(doc([], { [key]: 'abc' }))).toThrow();
  });
});

describe('per-event checks', () => {
  it('keeps the previous tick even when it went back', () => {
    const events = [rightC(0, 2), ev('R', 960, 'R-r1-c7', [62], 4), ev('R', 480, 'R-r2-c8', [64], 3), ev('R', 600, 'R-r1-c8', [65], 5)];
    const issues = validateScore(doc(events));
    expect(issues.map((i) => [i.code, i.eventId])).toEqual([['unsorted', events[2].id]]);
  });

  it.each([
    ['starts before the end', 479, ['button-overlap']],
    ['starts at the end', 480, []],
  ])('a second press of a button that %s', (_w, tick, expected) => {
    expect(codes([rightC(0), rightC(tick as number)])).toEqual(expected);
  });

  it.each([
    ['a chord in another order', ev('L', 0, 'L-r3-c11', [64, 55, 60], 2), []],
    ['a bass with only its lower note', ev('L', 0, 'L-r2-c11', [36], 3), ['pitch-mismatch']],
    ['a treble note with an extra copy', ev('R', 0, 'R-r3-c7', [60, 60], 2), ['pitch-mismatch']],
    ['a button of the other hand', ev('R', 0, 'L-r2-c11', [36, 48], 3), ['unknown-button']],
    ['an inherited member name', ev('R', 0, 'constructor', [60], 3), ['unknown-button']],
    ['no finger key', { ...rightC(), finger: undefined } as unknown as ScoreEvent, ['bad-finger']],
    ['finger null', rightC(0, null), ['missing-finger']],
    ['finger 6', rightC(0, 6), ['bad-finger']],
    ['finger "2"', rightC(0, '2' as never), ['bad-finger']],
    ['zero duration', { ...rightC(), dur: 0 }, ['bad-duration']],
    ['a text duration', { ...rightC(), dur: '480' } as never, ['bad-duration']],
  ])('%s', (_what, e, expected) => {
    expect(codes([e as ScoreEvent])).toEqual(expected);
  });

  it('writes absent values as "(none)" and values as written', () => {
    const noFinger = { ...rightC(), finger: undefined } as unknown as ScoreEvent;
    const noHand = { ...rightC(), hand: undefined } as unknown as ScoreEvent;
    expect(validateScore(doc([noFinger, noHand, { ...rightC(0, 7), hand: 'X' }])).map((i) => i.message)).toEqual([
      'finger (none) is not available',
      'unknown hand "(none)"',
      'unknown hand "X"',
    ]);
  });

  it('checks left presses against the mode in force', () => {
    const sel = { leftMode: [{ tick: 960, mode: 'selective' }] };
    const issues = validateScore(doc([
      ev('L', 0, 'L-r3-c11', [55, 60, 64], 2), // Stradella C major
      ev('L', 960, 'L-r3-c11', [55, 60, 64], 2), // free bass: one note there
      ev('L', 1920, 'L-r3-c19', [27], 2), // below the free-bass range
      ev('L', 2880, 'L-r3-c0', [84], 2),
    ], sel));
    expect(issues.map((i) => [i.code, i.message])).toEqual([
      ['pitch-mismatch', 'pitches do not match button "L-r3-c11"'],
      ['silent-button', 'button "L-r3-c19" is silent in mode "selective"'],
    ]);
  });

  it('lets five fingers hold five buttons, not six', () => {
    const ids = ['R-r1-c7', 'R-r2-c8', 'R-r1-c8', 'R-r2-c9', 'R-r3-c10'];
    const pitches = [62, 64, 65, 67, 69];
    const five = ids.map((b, i) => ev('R', 0, b, [pitches[i]], i + 1, 960));
    expect(codes(five)).toEqual([]);
    const sixth = ev('R', 480, 'R-r3-c11', [72], null, 480);
    expect(codes([...five, sixth])).toEqual(['missing-finger', 'too-many-buttons']);
  });

  it('refuses one finger on two held buttons but not the same button again', () => {
    const a = ev('R', 0, 'R-r1-c7', [62], 3, 960);
    const b = ev('R', 480, 'R-r2-c8', [64], 3, 480);
    expect(validateScore(doc([a, b])).map((i) => [i.code, i.message, i.eventId])).toEqual([
      ['finger-conflict', 'finger 3 already holds another button', b.id],
    ]);
    expect(codes([a, ev('R', 960, 'R-r1-c7', [62], 3)])).toEqual([]);
    expect(codes([a, ev('L', 480, 'L-r2-c11', [36, 48], 3)])).toEqual([]);
  });

  it('ends the checks of a bad hand early and never counts it as held', () => {
    const x = { ...rightC(480, 3), hand: 'X', dur: -1 };
    const issues = validateScore(doc([rightC(960, 1), x, ev('R', 960, 'R-r1-c7', [62], 3)]));
    expect(issues.map((i) => i.code)).toEqual(['unsorted', 'bad-duration', 'bad-hand']);
  });

  it('can give one event several issues', () => {
    const held = [1, 2, 3, 4, 5].map((f, i) => ev('L', 0, `L-r${(i % 2) + 1}-c${i}`, [], f, 960));
    const silent = ev('L', 0, 'L-r3-c19', [27], null);
    const issues = validateScore(doc([...held, silent], { leftMode: [{ tick: 0, mode: 'selective' }] }));
    expect(issues.filter((i) => i.eventId === silent.id).map((i) => i.code)).toEqual(['silent-button', 'missing-finger', 'too-many-buttons']);
  });

  it('fails on events it cannot walk', () => {
    expect(() => validateScore(doc([null as never]))).toThrow();
    expect(() => validateScore(doc([{ ...rightC(), pitches: undefined } as never]))).toThrow();
    expect(() => validateScore(doc([{ ...rightC(), tick: 'NaN' } as never]))).toThrow();
  });

  it('does not change the document', () => {
    const d = doc([rightC(0), bassC(0), rightC(480, null)]);
    const before = JSON.stringify(d);
    validateScore(d);
    expect(JSON.stringify(d)).toBe(before);
  });
});

describe('held presses', () => {
  // The plain reading of the rules: keep every press that ends after the
  // current tick, count them, and look for the same finger on another button.
  function reference(events: ScoreEvent[]): string[] {
    const out: string[] = [];
    let held: { button: string; finger: number | null; end: number }[] = [];
    for (const e of events) {
      held = held.filter((h) => h.end > e.tick);
      if (held.length + 1 > 5) out.push(`${e.id}:too-many-buttons`);
      if (e.finger !== null && held.some((h) => h.finger === e.finger && h.button !== e.button)) out.push(`${e.id}:finger-conflict`);
      held.push({ button: e.button, finger: e.finger, end: e.tick + e.dur });
    }
    return out;
  }

  it('agrees with the plain reading on random, partly unsorted presses', () => {
    let seed = 7;
    const random = (n: number) => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed % n;
    };
    const ids = ['R-r1-c7', 'R-r2-c8', 'R-r1-c8', 'R-r2-c9', 'R-r3-c10', 'R-r3-c11'];
    const pitches = [62, 64, 65, 67, 69, 72];
    for (let round = 0; round < 50; round++) {
      const events: ScoreEvent[] = [];
      let tick = 0;
      for (let i = 0; i < 60; i++) {
        tick += random(5) === 0 ? -random(400) : random(300);
        const b = random(ids.length);
        const finger = random(7) === 0 ? null : 1 + random(5);
        events.push(ev('R', tick, ids[b], [pitches[b]], finger, 1 + random(900)));
      }
      const got = validateScore(doc(events))
        .filter((i) => i.code === 'too-many-buttons' || i.code === 'finger-conflict')
        .map((i) => `${i.eventId}:${i.code}`);
      expect(got).toEqual(reference(events));
    }
  });
});
