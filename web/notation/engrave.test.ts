import { describe, expect, it } from 'vitest';
import type { Score, ScoreEvent, SongDocument, TextLabel } from '../format';
import { barsOf } from './bars';
import { buildEngraving, chordLabels, chordPitchClasses, engravedPitches, parseChordRole, soundAt } from './engrave';
import { L, R, fixtureDoc, quarters } from '../testing/notation-fixtures';
import { keyAt } from './key';

const headsOf = (doc: SongDocument, choice?: 'full' | 'single'): number[][] =>
  buildEngraving(doc, choice).segments.L.filter((s) => !s.rest).map((s) => s.heads.map((h) => h.pitch));

describe('engraved pitches', () => {
  it.each([
    ['a bass button, one note from G2', 'L-bC', [48]],
    ['a bass on G, the bottom of the octave', 'L-bG', [43]],
    ['a bass on F sharp, its top', 'L-bFs', [54]],
    ['a counterbass', 'L-bD', [50]],
    ['a chord button, its tones from G3', 'L-C', [55, 60, 64]],
    ['a seventh chord', 'L-G7', [55, 59, 65]],
  ])('%s', (_name, button, pitches) => {
    expect(headsOf(fixtureDoc([L(0, 960, button)]))).toEqual([pitches]);
  });

  it('engraves an exact sound, an unknown button and a silent one as played', () => {
    const doc = fixtureDoc([], { leftMode: [{ tick: 0, mode: 'selective' }] });
    expect(engravedPitches(doc, 'L', 'L-k40', 0, [40])).toEqual([40]);
    expect(engravedPitches(doc, 'L', 'L-C', 0, [48, 52, 55])).toEqual([48, 52, 55]);
    expect(engravedPitches(doc, 'R', 'R-k90', 0, [90])).toEqual([90]);
    expect(soundAt(doc, 'L', 'L-C', 0)).toBeUndefined();
    expect(soundAt(doc, 'L', 'L-k40', 0)?.match).toBe('exact');
  });

  it('follows the left-hand mode in force at the event', () => {
    const doc = fixtureDoc([L(0, 960, 'L-C'), L(3840, 960, 40)], { leftMode: [{ tick: 3840, mode: 'selective' }] });
    expect(headsOf(doc)).toEqual([[55, 60, 64], [40]]);
  });

  it('places chord pitch classes in 55..66 once each', () => {
    expect(chordPitchClasses([48, 60, 72, 67, 52, 66])).toEqual([55, 60, 64, 66]);
  });

  it.each([
    ['no choice: written wins', undefined, [[55, 64]], [[48]]],
    ['full: a chord button overrides written', 'full', [[55, 60, 64]], [[48]]],
    ['single: a chord becomes its root in the chord octave', 'single', [[60]], [[48]]],
  ] as const)('%s', (_name, choice, withWritten, bass) => {
    expect(headsOf(fixtureDoc([L(0, 960, 'L-C', { written: [55, 64] })]), choice)).toEqual(withWritten);
    expect(headsOf(fixtureDoc([L(0, 960, 'L-bC')]), choice)).toEqual(bass);
  });

  it('single: one root per chord, a written single pitch stays', () => {
    const doc = fixtureDoc([L(0, 960, 'L-C'), L(960, 960, 'L-Am'), L(1920, 960, 'L-G', { written: [74] })]);
    expect(headsOf(doc, 'single')).toEqual([[60], [57], [74]]);
    expect(buildEngraving(doc, 'single').labels.map((l) => [l.tick, l.text])).toEqual([[0, 'M'], [960, 'm'], [1920, 'M']]);
  });

  it('never touches right-hand events with the chord choice', () => {
    const doc = fixtureDoc([R(0, 960, [60, 64, 67])]);
    for (const choice of ['full', 'single'] as const) {
      expect(buildEngraving(doc, choice).segments.R[0].heads.map((h) => h.pitch)).toEqual([60, 64, 67]);
    }
  });
});

describe('chord labels', () => {
  const texts = (labels: readonly TextLabel[]) => labels.map((l) => [l.tick, l.hand, l.text]);

  it('labels a quality where it changes, bar by bar', () => {
    const doc = fixtureDoc([
      L(0, 960, 'L-C'), L(960, 960, 'L-C'), L(1920, 960, 'L-C'),
      L(3840, 960, 'L-G'), L(4800, 960, 'L-Am'), L(5760, 960, 'L-bC'),
    ]);
    expect(texts(buildEngraving(doc, 'single').labels)).toEqual([[0, 'L', 'M'], [4800, 'L', 'm']]);
  });

  it('lets a score label written as “Maj.” stand for major, and keeps score labels first on a tie', () => {
    const labels = [{ tick: 0, hand: 'L', text: 'Maj.' }, { tick: 960, hand: 'R', text: 'dolce' }];
    const doc = fixtureDoc([L(960, 960, 'L-C'), L(1920, 960, 'L-Bd')], { labels });
    expect(texts(buildEngraving(doc, 'single').labels)).toEqual([
      [0, 'L', 'Maj.'],
      [960, 'R', 'dolce'],
      [1920, 'L', 'd'],
    ]);
  });

  it('counts the first label of the bar even after the chord, then the last one before the bar', () => {
    const score = { timeSignatures: [{ tick: 0, num: 4, den: 4 }], ppq: 960 } as Pick<Score, 'timeSignatures' | 'ppq'>;
    const labels = [{ tick: 1920, hand: 'L', text: 'm' }];
    const out = chordLabels(labels, [{ tick: 0, role: 'minor' }, { tick: 3840, role: 'minor' }, { tick: 7680, role: 'major' }], score);
    expect(texts(out)).toEqual([[1920, 'L', 'm'], [7680, 'L', 'M']]);
  });

  it('ignores right-hand labels and labels that name no role', () => {
    const score = { timeSignatures: [], ppq: 960 } as Pick<Score, 'timeSignatures' | 'ppq'>;
    const labels = [{ tick: 0, hand: 'R', text: 'M' }, { tick: 0, hand: 'L', text: 'M7' }];
    expect(texts(chordLabels(labels, [{ tick: 0, role: 'major' }], score))).toEqual([
      [0, 'R', 'M'], [0, 'L', 'M7'], [0, 'L', 'M'],
    ]);
  });

  it('adds labels only in the single choice', () => {
    const doc = fixtureDoc([L(0, 960, 'L-C')]);
    expect(buildEngraving(doc, 'full').labels).toEqual([]);
    expect(buildEngraving(doc).labels).toEqual([]);
  });
});

describe('parseChordRole', () => {
  it.each([
    ['M', 'major'], [' maj. ', 'major'], ['MAJ', 'major'],
    ['m', 'minor'], ['Min.', 'minor'],
    ['7', 'seventh'], ['7.', 'seventh'],
    ['d', 'diminished'], ['Dim', 'diminished'], ['D', 'diminished'], ['O', 'diminished'], ['°', 'diminished'], ['ЗМ', 'diminished'],
    ['M7', undefined], ['maj..', undefined], ['', undefined], ['dolce', undefined],
  ])('%j → %s', (text, role) => {
    expect(parseChordRole(text)).toBe(role);
  });
});

describe('register marks', () => {
  it('marks known registers per hand and skips unknown ones', () => {
    const doc = fixtureDoc([R(0, 960, 60)], {
      registers: {
        right: [{ tick: 0, register: 'r-lmmh' }, { tick: 960, register: 'nope' }, { tick: 1920, register: 'r-m' }],
        left: [{ tick: 0, register: 'l-all' }],
      },
    });
    expect(buildEngraving(doc).registers).toEqual([
      { hand: 'R', tick: 0, low: true, middle: 2, high: true },
      { hand: 'R', tick: 1920, low: false, middle: 1, high: false },
      { hand: 'L', tick: 0, low: true, middle: 1, high: false },
    ]);
  });

  it('reads a missing register object as no changes', () => {
    const doc = fixtureDoc([R(0, 960, 60)]);
    (doc.score as { registers?: unknown }).registers = undefined;
    expect(buildEngraving(doc).registers).toEqual([]);
  });
});

describe('cache', () => {
  it('returns the same model per document and choice, the file’s choice standing in for none', () => {
    const doc = fixtureDoc([L(0, 960, 'L-C')], { chordNotes: 'single' });
    const a = buildEngraving(doc);
    expect(buildEngraving(doc)).toBe(a);
    expect(buildEngraving(doc, 'single')).toBe(a);
    expect(buildEngraving(doc, 'full')).not.toBe(a);
    expect(buildEngraving(fixtureDoc([L(0, 960, 'L-C')], { chordNotes: 'single' }))).not.toBe(a);
  });
});

describe('keys of the model', () => {
  it.each([
    ['D major scale', [62, 64, 66, 67, 69, 71, 73, 74], 2],
    ['E minor arpeggios', [64, 67, 71, 76, 71, 67, 64, 66, 64], 1],
    ['B flat major scale', [58, 60, 62, 63, 65, 67, 69, 70], -2],
  ])('estimates %s', (_name, pitches, fifths) => {
    const m = buildEngraving(fixtureDoc(quarters(pitches)));
    expect(m.keys).toEqual([{ tick: 0, fifths }]);
  });

  it('counts grace notes and left-hand chords with their engraved pitches', () => {
    // Only left-hand A minor chords (their tones A C E) and a grace G sharp: A minor, no signature.
    const m = buildEngraving(fixtureDoc([L(0, 3840, 'L-Am'), R(3800, 40, 68), L(3840, 3840, 'L-Am')]));
    expect(m.fifths).toBe(0);
  });

  it('uses written key signatures as they stand; keyAt before the first gives the first', () => {
    const keys = [{ tick: 960, fifths: 3 }, { tick: 3840, fifths: -2 }];
    const m = buildEngraving(fixtureDoc(quarters([60, 62]), { keySignatures: keys }));
    expect(m.keys).toEqual(keys);
    expect(m.fifths).toBe(3);
    expect([0, 960, 3839, 3840, 99999].map((t) => keyAt(m, t))).toEqual([3, 3, 3, -2, -2]);
  });
});

describe('barsOf', () => {
  it.each([
    ['no signatures: 4/4 from 0', [], 7000, [[0, 3840], [3840, 7680]]],
    ['a change mid-bar shortens the bar', [{ tick: 0, num: 4, den: 4 }, { tick: 6000, num: 3, den: 4 }], 6001, [[0, 3840], [3840, 6000], [6000, 8880]]],
    ['the last signature always yields a bar', [{ tick: 0, num: 3, den: 4 }], 0, [[0, 2880]]],
    ['an end on a bar line ends there', [{ tick: 0, num: 3, den: 4 }], 5760, [[0, 2880], [2880, 5760]]],
    ['two signatures on one tick: the later one counts', [{ tick: 0, num: 3, den: 4 }, { tick: 0, num: 2, den: 4 }], 1, [[0, 1920]]],
    ['unusable signatures count as not written', [{ tick: 0, num: 0, den: 4 }, { tick: 0, num: 3, den: -4 }], 100, [[0, 3840]]],
    ['a bar of more than 64 quarters counts as not written', [{ tick: 0, num: 1e12, den: 4 }, { tick: 0, num: 3, den: 1e-300 }], 100, [[0, 3840]]],
    ['a signature stepping back is skipped', [{ tick: 0, num: 2, den: 4 }, { tick: 3840, num: 3, den: 4 }, { tick: 1920, num: 4, den: 4 }], 4000, [[0, 1920], [1920, 3840], [3840, 6720]]],
  ])('%s', (_name, sigs, end, expected) => {
    expect(barsOf(sigs, 960, end).map((b) => [b.tick, b.end])).toEqual(expected);
  });
});

describe('bad input', () => {
  it.each<[string, ScoreEvent[], Partial<Score>]>([
    ['non-positive num and den', quarters([60, 62]), { timeSignatures: [{ tick: 0, num: 0, den: 4 }, { tick: 960, num: 3, den: -8 }] }],
    ['no time signatures, no tempo', quarters([60, 62]), { timeSignatures: [], tempo: [] }],
    ['a ppq of zero', quarters([60, 62]), { ppq: 0 }],
    ['unsorted key signatures', quarters([60, 66, 70]), { keySignatures: [{ tick: 1920, fifths: 2 }, { tick: 0, fifths: -3 }, { tick: 960, fifths: 99 }] }],
    ['events with no pitches', [R(0, 960, []), L(0, 960, 'L-missing'), R(960, 960, [])], {}],
    ['odd pitches and alters', [R(0, 960, [60.5, -4, 200, 61], { alter: 2 }), R(960, 960, 62, { alter: -0.5 }), R(1920, 960, 64, { alter: Number.NaN })], {}],
    ['slurs to missing events', quarters([60, 62]), { slurs: [{ from: 1e9, to: -1 }, null as never] }],
    ['hints with odd pitches', quarters([60]), { hints: [{ hand: 'R', tick: 0, pitch: Number.NaN }, { hand: 'L', tick: Infinity, pitch: 40 }] }],
    ['an event far in the future', [R(0, 960, 60), R(1e12, 960, 62)], {}],
    ['a huge bar and a tiny one', [R(0, 960, 60), R(5000, 960, 62)], { timeSignatures: [{ tick: 0, num: 1e9, den: 4 }, { tick: 960, num: 1e-9, den: 4 }] }],
    ['negative and zero durations', [R(0, -50, 60), R(960, 0, 62), R(1920, 960, 64)], {}],
  ])('%s: builds a drawable model', (_name, events, extra) => {
    const m = buildEngraving(fixtureDoc(events, extra));
    expect(m.bars.length).toBeGreaterThan(0);
    for (const hand of ['R', 'L'] as const) {
      for (const s of m.segments[hand]) {
        expect(s.len).toBeGreaterThan(0);
        for (const h of s.heads) {
          expect(Number.isInteger(h.step)).toBe(true);
          expect([null, -1, 0, 1]).toContain(h.accidental);
        }
      }
      for (const g of m.graces[hand]) for (const h of g.heads) expect(Number.isInteger(h.step)).toBe(true);
    }
    for (const h of m.hints) expect(Number.isInteger(h.step)).toBe(true);
  });

  it('skips events of other hands and keeps a pitchless event in the list', () => {
    const odd = { ...R(0, 960, 60), hand: 'X' };
    const empty = R(960, 960, []);
    const m = buildEngraving(fixtureDoc([odd, empty, R(1920, 960, 62)]));
    expect(m.events.map((e) => e.tick)).toEqual([960, 1920]);
    expect(m.segments.R.filter((s) => !s.rest).map((s) => s.tick)).toEqual([1920]);
  });
});
