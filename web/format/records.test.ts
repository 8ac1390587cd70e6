import { describe, expect, it } from 'vitest';
import { isHairpin, type DynamicMark } from './index';

describe('isHairpin', () => {
  it.each([
    [{ tick: 0, mark: 'cresc', end: 960 }, true],
    [{ tick: 0, mark: 'f', end: 960 }, true],
    [{ tick: 0, mark: 'cresc' }, false],
    [JSON.parse('{"tick":0,"mark":"mf","end":null}'), true],
  ] as [DynamicMark, boolean][])('%j → %s', (mark, hairpin) => {
    expect(isHairpin(mark)).toBe(hairpin);
  });
});
