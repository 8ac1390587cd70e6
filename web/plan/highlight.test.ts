import { describe, expect, it } from 'vitest';
import type { Hand } from '../package';
import { makeButtonAccordion } from '../instrument';
import { buildPlan, buttonStates, ButtonStatesScratch, leftModeAtTime, type HighlightEntry, type PlaybackPlan, type Press } from './index';
import { doc, event, score, waltz } from '../testing/plan-fixtures';
import { seededRandom as random } from '../testing/random';

const shown = { R: false, L: false };

function press(button: string, start: number, end: number, finger: number | null = 1, hand: Hand = 'R'): Press {
  return { id: 0, hand, button, finger, fingerHidden: false, pitches: [], start, end };
}

function planOf(presses: Press[], duplicates: Record<string, string[]> = {}): Pick<PlaybackPlan, 'presses' | 'maxPress' | 'duplicatesOf'> {
  return {
    presses,
    maxPress: presses.reduce((m, p) => Math.max(m, p.end - p.start), 0),
    duplicatesOf: (_hand, _mode, button) => duplicates[button] ?? [],
  };
}

const entries = (map: Map<string, HighlightEntry>) => [...map.entries()];

describe('buttonStates', () => {
  const one = planOf([press('a', 1, 2, 3)]);
  it.each([
    [0, undefined],
    [0.5, { upcoming: 0.5, finger: 3, fingerHidden: false }],
    [0.9, { upcoming: 0.9, finger: 3, fingerHidden: false }],
    [1.0, { active: true, finger: 3, fingerHidden: false }],
    [1.999, { active: true, finger: 3, fingerHidden: false }],
    [2.0, undefined],
  ])('one press from 1 s to 2 s, at %d s', (t, expected) => {
    const got = buttonStates(one, t, 1, shown).R.get('a');
    if (expected && 'upcoming' in expected) {
      expect(got && 'upcoming' in got && got.upcoming).toBeCloseTo(expected.upcoming, 12);
      expect(got).toMatchObject({ finger: 3, fingerHidden: false });
    } else {
      expect(got).toEqual(expected);
    }
  });

  it.each([
    ['back-to-back presses: the second one sounds at the join', [press('a', 1, 2, 1), press('a', 2, 3, 4)], 2, { active: true, finger: 4, fingerHidden: false }],
    ['the nearer of two coming presses counts', [press('a', 1.5, 1.6, 2), press('a', 1.8, 1.9, 5)], 1, { upcoming: 0.5, finger: 2, fingerHidden: false }],
    ['of two coming presses on one start the first counts', [press('a', 1.5, 1.6, 2), press('a', 1.5, 1.7, 5)], 1, { upcoming: 0.5, finger: 2, fingerHidden: false }],
    ['active and pressed again soon stays active', [press('a', 0, 1, 2), press('a', 1.2, 2, 5)], 0.5, { active: true, finger: 2, fingerHidden: false }],
    ['of overlapping presses the later gives the finger', [press('a', 0, 3, 2), press('a', 1, 2, 5)], 1.5, { active: true, finger: 5, fingerHidden: false }],
    ['a press without length is never active', [press('a', 1, 1, 2)], 1, undefined],
    ['a press without length still shows ahead', [press('a', 1, 1, 2)], 0.75, { upcoming: 0.75, finger: 2, fingerHidden: false }],
    ['a press exactly one window ahead does not show yet', [press('a', 2, 3, 2)], 1, undefined],
    ['a very long press is found', [press('a', 0, 500, 2), ...Array.from({ length: 1000 }, (_, i) => press(`b${i}`, 1 + i * 0.2, 1.1 + i * 0.2))], 250, { active: true, finger: 2, fingerHidden: false }],
  ])('%s', (_name, presses, t, expected) => {
    expect(buttonStates(planOf(presses), t, 1, shown).R.get('a')).toEqual(expected);
  });

  it('keeps hidden hands empty, duplicates included', () => {
    const plan = planOf([press('a', 0, 2, 1, 'R'), press('x', 0, 2, 1, 'L'), press('y', 1.5, 2, 1, 'L')], { a: ['b'], x: ['z'] });
    const state = buttonStates(plan, 1, 1, { R: true, L: false }, { R: 'main', L: 'ready' });
    expect(entries(state.R)).toEqual([]);
    expect(entries(state.L)).toEqual([
      ['x', { active: true, finger: 1, fingerHidden: false }],
      ['y', { upcoming: 0.5, finger: 1, fingerHidden: false }],
      ['z', { duplicate: true, finger: 1 }],
    ]);
  });

  it('marks duplicates over coming presses, never over sounding ones, the last active button winning', () => {
    const plan = planOf([press('a', 0, 2, 1), press('b', 0, 2, 2), press('c', 1.5, 2, 3), press('d', 0, 2, 4)], { a: ['c', 'd', 'e'], b: ['e'] });
    const state = buttonStates(plan, 1, 1, shown, { R: 'main', L: 'ready' });
    expect(entries(state.R)).toEqual([
      ['a', { active: true, finger: 1, fingerHidden: false }],
      ['b', { active: true, finger: 2, fingerHidden: false }],
      ['c', { duplicate: true, finger: 1 }],
      ['d', { active: true, finger: 4, fingerHidden: false }],
      ['e', { duplicate: true, finger: 2 }],
    ]);
    expect(entries(buttonStates(plan, 1, 1, shown).R).some(([, e]) => 'duplicate' in e)).toBe(false);
  });

  it('marks treble duplicates on the B-griff board', () => {
    const plan = buildPlan(doc(score({ tempo: [], events: [event('R', 0, 'R-r1-c0', { finger: 2 }), event('R', 1920, 'R-r4-c1', { finger: 4 }),
      event('R', 3840, 'R-r1-c0', { finger: 2 }), event('R', 3840, 'R-r4-c1', { finger: 4 })] }), 0, makeButtonAccordion('B')));
    const modes = { R: 'main', L: 'ready' };
    expect(buttonStates(plan, 0.1, 1, shown, modes).R.get('R-r4-c1')).toEqual({ duplicate: true, finger: 2 });
    expect(buttonStates(plan, 1.1, 1, shown, modes).R.get('R-r1-c0')).toEqual({ duplicate: true, finger: 4 });
    expect(buttonStates(plan, 1.1, 1, shown, modes).R.get('R-r4-c1')).toMatchObject({ active: true, finger: 4 });
    expect(entries(buttonStates(plan, 2.1, 1, shown, modes).R)).toEqual([
      ['R-r1-c0', { active: true, finger: 2, fingerHidden: false }],
      ['R-r4-c1', { active: true, finger: 4, fingerHidden: false }],
    ]);
    expect(buttonStates(plan, 0.1, 1, shown, null).R.get('R-r4-c1')).toMatchObject({ finger: 4 });
    expect(buttonStates(plan, 0.1, 1, shown, null).R.get('R-r4-c1')).not.toHaveProperty('duplicate');
  });

  it('follows the left-hand mode in force for bass duplicates, like the waltz demos', () => {
    const plan = buildPlan(waltz([event('L', 0, 'L-r3-c0', { finger: 2 }), event('L', 23040, 'L-r3-c0', { finger: 2, dur: 2880 })]));
    const at = (t: number) => buttonStates(plan, t, 1, shown, { R: 'main', L: leftModeAtTime(plan, t, 'ready') }).L;
    expect(entries(at(0.1)).some(([, e]) => 'duplicate' in e)).toBe(false);
    expect(at(14.4).get('L-r6-c1')).toEqual({ duplicate: true, finger: 2 });
  });

  it('gives nothing ahead, and still what sounds, for a window that is no positive number', () => {
    const plan = planOf([press('a', 0, 2), press('b', 1.2, 2)]);
    for (const window of [0, -1, Number.NaN, Infinity]) {
      expect(entries(buttonStates(plan, 1, window, shown).R)).toEqual([['a', { active: true, finger: 1, fingerHidden: false }]]);
    }
  });

  // Every press looked at, no scan start and no stop: what the rules say.
  function bruteForce(presses: Press[], t: number, window: number, hidden: Record<Hand, boolean>, dups: Record<string, string[]>, withDups: boolean) {
    const state: Record<Hand, Map<string, HighlightEntry>> = { R: new Map(), L: new Map() };
    for (const p of presses) {
      if (p.start > t + window || hidden[p.hand]) continue;
      const map = state[p.hand];
      const entry = map.get(p.button);
      if (p.start <= t && t < p.end) map.set(p.button, { active: true, finger: p.finger, fingerHidden: p.fingerHidden });
      else if (p.start > t && !(entry && 'active' in entry)) {
        const u = 1 - (p.start - t) / window;
        if (u > (entry && 'upcoming' in entry ? entry.upcoming : 0)) map.set(p.button, { upcoming: u, finger: p.finger, fingerHidden: p.fingerHidden });
      }
    }
    if (withDups) {
      for (const hand of ['R', 'L'] as const) {
        const active = [...state[hand]].filter(([, e]) => 'active' in e);
        for (const [button, e] of active) {
          for (const o of dups[button] ?? []) {
            const there = state[hand].get(o);
            if (!(there && 'active' in there)) state[hand].set(o, { duplicate: true, finger: e.finger });
          }
        }
      }
    }
    return state;
  }

  it('equals a scan of all presses on random plans', () => {
    const next = random(21);
    const buttons = ['a', 'b', 'c', 'd', 'e', 'f'];
    const dups = { a: ['d'], d: ['a'], b: ['e', 'f'], e: ['b', 'f'], f: ['b', 'e'] };
    for (let round = 0; round < 300; round++) {
      const presses: Press[] = [];
      let start = 0;
      for (let i = 0; i < 200; i++) {
        start += next() < 0.3 ? 0 : next() * 0.4;
        const length = next() < 0.1 ? 0 : next() < 0.05 ? 30 * next() : next() * 1.5;
        presses.push({
          ...press(buttons[Math.floor(next() * 6)], start, start + length, next() < 0.2 ? null : 1 + Math.floor(next() * 5), next() < 0.5 ? 'R' : 'L'),
          fingerHidden: next() < 0.3,
        });
      }
      const plan = planOf(presses, dups);
      for (let probe = 0; probe < 40; probe++) {
        // Some probes land exactly on press starts and ends.
        const t = probe % 4 === 0 ? presses[Math.floor(next() * 200)][probe % 8 === 0 ? 'start' : 'end'] : next() * (start + 2) - 1;
        const window = [1, 0.5, 2][probe % 3];
        const hidden = { R: probe % 7 === 0, L: probe % 11 === 0 };
        const withDups = probe % 2 === 0;
        const got = buttonStates(plan, t, window, hidden, withDups ? { R: 'main', L: 'ready' } : undefined);
        const want = bruteForce(presses, t, window, hidden, dups, withDups);
        expect(entries(got.R)).toEqual(entries(want.R));
        expect(entries(got.L)).toEqual(entries(want.L));
      }
    }
  });
});

describe('leftModeAtTime', () => {
  const plan = buildPlan(waltz());
  it.each([
    [0, 'ready'], [14.39, 'ready'], [14.4, 'selective'], [20, 'selective'],
  ])('at %d s: %s', (t, mode) => {
    expect(leftModeAtTime(plan, t, 'ready')).toBe(mode);
  });
  it('gives the default without changes', () => {
    expect(leftModeAtTime({ modes: [] }, 5, '')).toBe('');
  });
});

describe('ButtonStatesScratch', () => {
  const plan = planOf(
    [press('a', 1, 2, 3), press('b', 1.5, 2.5, null), press('c', 2, 3, 2, 'L'), press('a', 2.2, 2.6, 4), press('d', 2.4, 3, 1)],
    { a: ['a2'], c: ['c2'] },
  );
  const dup = { R: 'main', L: 'main' };
  const scratch = new ButtonStatesScratch();
  // One scratch through times in an order that grows and shrinks its states.
  it.each([0.2, 1.2, 1.7, 2.3, 0.2, 2.45, 3.5, 1.6])('at %d s it holds what buttonStates gives', (t) => {
    const got = scratch.fill(plan, t, 1, shown, dup);
    const want = buttonStates(plan, t, 1, shown, dup);
    expect(entries(got.R)).toEqual(entries(want.R));
    expect(entries(got.L)).toEqual(entries(want.L));
  });
});
