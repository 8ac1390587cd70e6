import { describe, expect, it } from 'vitest';
import { roundToGrid, splitIntoValues } from './values';

const Q = 960;
// Pieces as [value, dots] from a span given in quarters from the bar start.
function notate(from: number, to: number, barQuarters: number, rest = false): [number, number][] {
  return splitIntoValues(from * Q, to * Q, 0, barQuarters * Q, Q, rest).map((p) => [p.value, p.dots]);
}

describe('splitIntoValues', () => {
  it.each([
    ['4/4 note 1 to 3', 1, 3, 4, false, [[1, 0], [1, 0]]],
    ['4/4 note 1 to 4', 1, 4, 4, false, [[1, 0], [2, 0]]],
    ['4/4 note 1.5 to 4', 1.5, 4, 4, false, [[1, 1], [1, 0]]],
    ['4/4 note 0.5 to 3.5', 0.5, 3.5, 4, false, [[0.5, 0], [1, 0], [1, 1]]],
    ['4/4 note 0 to 2.5', 0, 2.5, 4, false, [[2, 0], [0.5, 0]]],
    ['4/4 note 0.75 to 1.5', 0.75, 1.5, 4, false, [[0.5, 1]]],
    ['3/4 note 1 to 3', 1, 3, 3, false, [[2, 0]]],
    ['6/8 whole bar note', 0, 3, 3, false, [[2, 1]]],
    ['4/4 rest 1 to 4', 1, 4, 4, true, [[1, 0], [2, 0]]],
    ['4/4 rest 0 to 3', 0, 3, 4, true, [[2, 0], [1, 0]]],
    ['5/4 rest 0 to 4', 0, 4, 5, true, [[4, 0]]],
    ['4/4 whole note', 0, 4, 4, false, [[4, 0]]],
    ['dotted eighth and sixteenth', 0, 0.75, 4, false, [[0.5, 1]]],
    ['rest of a dotted eighth', 0, 0.75, 4, true, [[0.5, 0], [0.25, 0]]],
  ])('%s', (_name, from, to, bar, rest, expected) => {
    expect(notate(from, to, bar, rest)).toEqual(expected);
  });

  it('tiles the span with pieces whose lengths match their values', () => {
    const pieces = splitIntoValues(480, 3480, 0, 3840, Q, false);
    let p = 480;
    for (const piece of pieces) {
      expect(piece.tick).toBe(p);
      expect(piece.len).toBe(piece.value * Q * (piece.dots ? 1.5 : 1));
      p += piece.len;
    }
    expect(p).toBe(3480);
  });

  it('drops a remainder shorter than half a grid step and absorbs one just under a value', () => {
    expect(splitIntoValues(0, 50, 0, 3840, Q, false)).toEqual([]);
    // 900 ticks: within half a grid step of a quarter, notated as a quarter of 900 ticks.
    expect(splitIntoValues(0, 900, 0, 3840, Q, false)).toEqual([{ tick: 0, len: 900, value: 1, dots: 0 }]);
  });

  it('measures alignment from the bar start, not from tick 0', () => {
    // A bar starting at 6000 (after a shortened bar): a half note on its first beat.
    expect(splitIntoValues(6000, 7920, 6000, 8880, Q, false).map((p) => p.value)).toEqual([2]);
  });

  it('returns nothing for a non-positive ppq', () => {
    expect(splitIntoValues(0, 100, 0, 100, 0, false)).toEqual([]);
  });
});

describe('roundToGrid', () => {
  it.each([
    [0, 0],
    [59, 0],
    [60, 120],
    [179, 120],
    [900, 960],
    [1500, 1560],
  ])('%d → %d', (tick, rounded) => {
    expect(roundToGrid(tick, 120)).toBe(rounded);
  });
});
