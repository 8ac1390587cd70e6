import { describe, expect, it } from 'vitest';
import { BarCursor, barIndexAt, barsOf } from './bars';

describe('BarCursor', () => {
  it('answers as the search does, forwards, backwards and before the first bar', () => {
    const bars = barsOf([{ tick: 960, num: 3, den: 4 }, { tick: 4000, num: 2, den: 4 }], 960, 20000);
    const ticks = [0, 960, 961, 3839, 3840, 3999, 4000, 4001, 19000, 5000, 500, 960, 30000, 4000];
    const cursor = new BarCursor(bars);
    expect(ticks.map((t) => cursor.at(t))).toEqual(ticks.map((t) => barIndexAt(bars, t)));
  });
});
