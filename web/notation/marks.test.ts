import { describe, expect, it } from 'vitest';
import type { KeySignature, ScoreEvent, Score } from '../format';
import { buildEngraving } from './engrave';
import { L, R, fixtureDoc, quarters } from '../testing/notation-fixtures';
import type { EngravingModel, NoteSegment } from './model';

function engrave(events: ScoreEvent[], extra: Partial<Score> = {}): EngravingModel {
  return buildEngraving(fixtureDoc(events, extra));
}
const keyed = (fifths: number): { keySignatures: KeySignature[] } => ({ keySignatures: [{ tick: 0, fifths }] });
const notes = (segs: readonly NoteSegment[]): NoteSegment[] => segs.filter((s) => !s.rest);
const accidentals = (m: EngravingModel, hand: 'R' | 'L' = 'R'): (number | null)[] =>
  notes(m.segments[hand]).flatMap((s) => s.heads.map((h) => h.accidental));

describe('spelling on the staff', () => {
  it('spells the C major scale without accidentals and finds its key', () => {
    const m = engrave(quarters([60, 62, 64, 65, 67, 69, 71, 72]));
    expect(m.keys).toEqual([{ tick: 0, fifths: 0 }]);
    expect(m.fifths).toBe(0);
    expect(accidentals(m)).toEqual(Array(8).fill(null));
    expect(notes(m.segments.R).map((s) => s.heads[0].step)).toEqual([28, 29, 30, 31, 32, 33, 34, 35]);
  });

  it.each([
    ['F sharp major', 6, 1, 31, null],
    ['G flat major', -6, -1, 32, null],
    ['C major', 0, 1, 31, 1],
    ['F major', -1, -1, 32, -1],
  ])('pitch 66 in %s', (_name, fifths, alter, step, accidental) => {
    const h = engrave([R(0, 960, 66)], keyed(fifths)).segments.R[0].heads[0];
    expect([h.alter, h.step, h.accidental]).toEqual([alter, step, accidental]);
  });

  it.each([
    ['C major: sharp, remembered, other octave, natural', 0, [[66, 0], [66, 960], [78, 1920], [65, 2880]], [1, null, 1, 0]],
    ['G major: natural then sharp; the next bar starts afresh', 1, [[65, 0], [66, 960], [66, 3840]], [0, 1, null]],
    ['C major: sharp, then the next bar needs it again', 0, [[66, 0], [66, 3840]], [1, 1]],
    ['C major: natural after a sharp cancels it, the next bar is clean', 0, [[66, 0], [65, 960], [65, 3840]], [1, 0, null]],
  ])('%s', (_name, fifths, played, expected) => {
    const m = engrave(played.map(([p, t]) => R(t, 960, p)), keyed(fifths));
    expect(accidentals(m)).toEqual(expected);
  });

  it('shows no accidental on a tied continuation but lets it set the new bar’s memory', () => {
    // F sharp from beat 4 of bar 1 into bar 2, then another F sharp later in bar 2.
    const m = engrave([R(2880, 1920, 66), R(5760, 960, 66)], keyed(0));
    const heads = notes(m.segments.R).map((s) => s.heads[0]);
    expect(heads.map((h) => [h.tieToNext, h.accidental])).toEqual([[true, 1], [false, null], [false, null]]);
  });

  it.each([
    ['a single pitch honours alter', [61], -1, [[-1, 29, -1]]],
    ['two pitches ignore it', [61, 69], -1, [[1, 28, null], [0, 33, null]]],
  ])('D major, event 61 with alter −1: %s', (_name, pitches, alter, expected) => {
    const m = engrave([R(0, 960, pitches, { alter })], keyed(2));
    expect(m.segments.R[0].heads.map((h) => [h.alter, h.step, h.accidental])).toEqual(expected);
  });

  it('applies a key change from the next bar on', () => {
    const m = engrave([R(0, 960, 66), R(1000, 960, 66), R(1920, 960, 66), R(2880, 960, 61)], {
      keySignatures: [{ tick: 0, fifths: 0 }, { tick: 1000, fifths: 2 }],
      timeSignatures: [{ tick: 0, num: 2, den: 4 }],
    });
    expect(accidentals(m)).toEqual([1, null, null, null]);
  });

  it('spells grace notes in their own key without touching the bar’s memory', () => {
    const m = engrave([R(900, 40, 66), R(960, 960, 66)], keyed(0));
    expect(m.graces.R[0].heads.map((h) => [h.alter, h.accidental])).toEqual([[1, 1]]);
    expect(accidentals(m)).toEqual([1]);
  });

  it.each([
    ['double sharp', 2],
    ['double flat', -2],
    ['a fraction', 0.5],
    ['a wild number', 12],
  ])('falls back to automatic spelling for an alter of %s', (_name, alter) => {
    const m = engrave([R(0, 960, 62, { alter })], keyed(0));
    const h = m.segments.R[0].heads[0];
    expect([h.alter, h.step, h.accidental]).toEqual([0, 29, null]);
  });

  it('sorts a chord’s heads by staff position', () => {
    const m = engrave([R(0, 960, [72, 60, 67])]);
    expect(m.segments.R[0].heads.map((h) => h.step)).toEqual([28, 32, 35]);
  });
});

describe('beams', () => {
  const beams = (m: EngravingModel): (number | null)[] => m.segments.R.filter((s) => s.tick < 3840 || !s.rest).map((s) => s.beam);
  it.each([
    ['4/4, eight eighths', [4, 4], [0, 480, 960, 1440, 1920, 2400, 2880, 3360], 480, [1, 1, 2, 2, 3, 3, 4, 4]],
    ['6/8, six eighths', [6, 8], [0, 480, 960, 1440, 1920, 2400], 480, [1, 1, 1, 2, 2, 2]],
    ['2/2, eight eighths', [2, 2], [0, 480, 960, 1440, 1920, 2400, 2880, 3360], 480, [1, 1, 1, 1, 2, 2, 2, 2]],
  ])('%s', (_name, [num, den], ticks, dur, expected) => {
    const m = engrave(ticks.map((t) => R(t, dur, 72)), { timeSignatures: [{ tick: 0, num, den }] });
    expect(beams(m)).toEqual(expected);
  });

  it('does not beam across a rest', () => {
    // Eighth, eighth rest, eighth, then a held note.
    const m = engrave([R(0, 480, 72), R(960, 480, 72), R(1440, 2400, 72)]);
    expect(m.segments.R.slice(0, 3).map((s) => [s.rest, s.value, s.beam])).toEqual([
      [false, 0.5, null],
      [true, 0.5, null],
      [false, 0.5, null],
    ]);
  });

  it('beams a dotted eighth and a sixteenth in one beat', () => {
    const m = engrave([R(0, 720, 72), R(720, 240, 74), R(960, 2880, 72)]);
    expect(m.segments.R.slice(0, 2).map((s) => [s.value, s.dots, s.beam])).toEqual([[0.5, 1, 1], [0.25, 0, 1]]);
  });
});

describe('stems', () => {
  it.each([
    ['B4 on the middle line', 'R', 71, false],
    ['A4 below it', 'R', 69, true],
    ['C4 and C5 around it', 'R', [60, 72], true],
    ['bass D3 on the middle line', 'L', 50, false],
    ['bass C3 below it', 'L', 48, true],
  ])('%s', (_name, hand, pitch, up) => {
    const ev = hand === 'R' ? R(0, 960, pitch) : L(0, 960, pitch as number);
    const m = engrave([ev], { leftMode: [{ tick: 0, mode: 'selective' }] });
    expect(m.segments[hand as 'R' | 'L'][0].stemUp).toBe(up);
  });

  it('turns a whole beam group by its extremes: A4, C5, D5 all point down', () => {
    const m2 = engrave([R(0, 240, 69), R(240, 240, 72), R(480, 480, 74), R(960, 2880, 60)]);
    const group = m2.segments.R.filter((s) => s.beam === 1);
    expect(group.map((s) => s.heads[0].step)).toEqual([33, 35, 36]);
    expect(group.map((s) => s.stemUp)).toEqual([false, false, false]);
  });

  it('keeps rests stem-up', () => {
    const m = engrave([R(960, 960, 79)]);
    expect(m.segments.R.filter((s) => s.rest).every((s) => s.stemUp)).toBe(true);
  });
});

describe('slurs', () => {
  it('attaches above when the first stem points down, at the highest heads', () => {
    const a = R(0, 960, [72, 76]);
    const b = R(960, 960, 74);
    const m = engrave([a, b], { slurs: [{ from: a.id, to: b.id }] });
    expect(m.slurs).toEqual([{ hand: 'R', from: 0, to: 960, fromStep: 37, toStep: 36, above: true }]);
  });

  it('attaches below at the lowest heads when the stem points up', () => {
    const a = R(0, 960, [60, 64]);
    const b = R(960, 960, 62);
    const m = engrave([a, b], { slurs: [{ from: a.id, to: b.id }] });
    expect(m.slurs).toEqual([{ hand: 'R', from: 0, to: 960, fromStep: 28, toStep: 29, above: false }]);
  });

  it('ends a slur to a tied chord at its first piece', () => {
    const a = R(0, 960, 64);
    const b = R(2880, 1920, 65);
    const m = engrave([a, b], { slurs: [{ from: a.id, to: b.id }] });
    expect(m.slurs.map((s) => [s.from, s.to])).toEqual([[0, 2880]]);
  });

  it('skips slurs backwards, across hands, onto one chord, to missing or absorbed events, and from grace notes', () => {
    const a = R(0, 960, 64);
    const b = R(960, 960, 65);
    const same = R(960, 960, 65); // its pitch is already in b's chord
    const grace = R(1900, 40, 67);
    const c = R(1920, 960, 67);
    const bass = L(960, 960, 'L-bC');
    const m = engrave([a, b, same, bass, grace, c], {
      slurs: [
        { from: b.id, to: a.id },
        { from: a.id, to: a.id },
        { from: a.id, to: bass.id },
        { from: a.id, to: 9999 },
        { from: a.id, to: same.id },
        { from: grace.id, to: c.id },
        { from: a.id, to: c.id },
      ],
    });
    expect(m.slurs.map((s) => [s.from, s.to])).toEqual([[0, 1920]]);
  });
});

describe('hints', () => {
  it('spells hints in the key at their tick, unrounded, and drops unplaceable ones', () => {
    const m = engrave([R(0, 3840, 60), R(3840, 3840, 62)], {
      keySignatures: [{ tick: 0, fifths: 0 }, { tick: 3840, fifths: -1 }],
      hints: [
        { hand: 'R', tick: 1001, pitch: 70 },
        { hand: 'L', tick: 4000, pitch: 46 },
        { hand: 'R', tick: 500, pitch: 61, alter: -1 },
        { hand: 'R', tick: 600, pitch: 60.5 },
        { hand: 'R', tick: 700, pitch: -3 },
        { hand: 'X', tick: 800, pitch: 60 },
        { hand: 'R', tick: 900, pitch: 62, alter: 2 },
      ],
    });
    expect(m.hints).toEqual([
      { hand: 'R', tick: 1001, step: 33, alter: 1 },
      { hand: 'L', tick: 4000, step: 20, alter: -1 },
      { hand: 'R', tick: 500, step: 29, alter: -1 },
      { hand: 'R', tick: 900, step: 29, alter: 0 },
    ]);
  });
});
