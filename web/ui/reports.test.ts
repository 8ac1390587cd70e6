import { describe, expect, it } from 'vitest';
import { Reports } from './reports';

describe('Reports', () => {
  it.each([
    ['the same position and mode', [[1, 'a'], [1, 'a']], 1],
    ['a new position', [[1, 'a'], [2, 'a']], 2],
    ['a new mode', [[1, 'a'], [1, 'b']], 2],
    ['0 after -0', [[-0, 'a'], [0, 'a']], 2],
    ['NaN twice', [[Number.NaN, 'a'], [Number.NaN, 'a']], 1],
  ] as [string, [number, string][], number][])('tells its listeners of a change only: %s', (_, sets, told) => {
    const r = new Reports();
    let heard = 0;
    r.subscribe(() => heard++);
    for (const [position, mode] of sets) r.set(position, mode);
    expect(heard).toBe(told);
  });

  it('keeps the mode when only a position is given, and gives one object per change', () => {
    const r = new Reports();
    r.set(3, 'free');
    const first = r.get();
    expect(r.get()).toBe(first);
    r.set(0);
    expect(r.get()).toEqual({ position: 0, leftModeId: 'free' });
    expect(r.get()).not.toBe(first);
  });

  it('stops telling a listener once it unsubscribes', () => {
    const r = new Reports();
    let heard = 0;
    const stop = r.subscribe(() => heard++);
    r.set(1);
    stop();
    r.set(2);
    expect(heard).toBe(1);
  });
});
