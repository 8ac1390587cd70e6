import { describe, expect, it } from 'vitest';
import {
  buttonRegisterSet,
  findRegister,
  makeButtonAccordion,
  makePianoAccordion,
  pianoRegisterSet,
  registerSummary,
  registersOf,
} from './index';

describe('default register sets', () => {
  it('orders the right registers and switches the eighth by family', () => {
    const ids = (l: { id: string }[]) => l.map((r) => r.id);
    const base = ['clarinet', 'bassoon', 'piccolo', 'bandoneon', 'oboe', 'organ', 'harmonium'];
    expect(ids(buttonRegisterSet().right)).toEqual([...base, 'celeste', 'accordion', 'master']);
    expect(ids(pianoRegisterSet().right)).toEqual([...base, 'violin', 'accordion', 'master']);
    expect(ids(buttonRegisterSet().left)).toEqual(['full', 'soft', 'deep', 'master']);
  });
  it.each([
    [buttonRegisterSet, 2],
    [pianoRegisterSet, 14],
  ])('master sounds four reeds with the family detune', (set, cents) => {
    expect(findRegister(set().right, 'master')!.reeds).toEqual([
      { offset: -12 }, { offset: 0 }, { offset: 0, detune: cents }, { offset: 12 },
    ]);
  });
  it('uses prime signs in the left names', () => {
    expect(findRegister(buttonRegisterSet().left, 'soft')!.name).toEqual({ uk: "М'який (4′)", en: 'Soft (4′)' });
    expect(findRegister(buttonRegisterSet().left, 'deep')!.name.en).toBe('Deep (16′)');
  });
  it('carries the sets in the built-ins', () => {
    expect(makeButtonAccordion('C').registers).toEqual(buttonRegisterSet());
    expect(makePianoAccordion().registers).toEqual(pianoRegisterSet());
  });
});

describe('registersOf', () => {
  it.each([
    ['button', 'celeste'],
    ['piano', 'violin'],
    ['other', 'violin'],
  ])('family %s without own registers gets %s', (family, eighth) => {
    const set = registersOf({ family });
    expect(set.right[0].id).toBe('clarinet');
    expect(set.left[0].id).toBe('full');
    expect(set.right[7].id).toBe(eighth);
  });
  it('prefers the instrument own lists', () => {
    const own = { right: [], left: [] };
    expect(registersOf({ family: 'button', registers: own })).toBe(own);
  });
});

describe('registerSummary', () => {
  it.each([
    ['master', 'right', { low: true, middle: 2, high: true }],
    ['soft', 'left', { low: false, middle: 0, high: true }],
    ['bandoneon', 'right', { low: true, middle: 1, high: false }],
  ] as const)('%s', (id, side, summary) => {
    expect(registerSummary(findRegister(buttonRegisterSet()[side], id)!)).toEqual(summary);
  });
});
