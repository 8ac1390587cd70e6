import { describe, expect, it } from 'vitest';
import {
  buttonsSounding,
  fingerWorthShowing,
  hideUnusedDuplicates,
  leftModeAt,
  makeButtonAccordion,
  makePianoAccordion,
  soundOf,
} from './index';
import type { ButtonSound, ModeChange } from '../format';

describe('leftModeAt', () => {
  const instrument = makeButtonAccordion('B');
  const at = (leftMode: ModeChange[], tick: number) => leftModeAt({ instrument, score: { leftMode } }, tick);
  const changes = [{ tick: 960, mode: 'selective' }, { tick: 1920, mode: 'ready' }];
  it.each([
    [[], 0, 'ready'],
    [changes, 959, 'ready'],
    [changes, 960, 'selective'],
    [changes, 1919, 'selective'],
    [changes, 1920, 'ready'],
    [[{ tick: 0, mode: 'x' }, { tick: 0, mode: 'selective' }], 0, 'selective'],
  ] as const)('%j at %i gives %s', (list, tick, mode) => {
    expect(at([...list], tick)).toBe(mode);
  });
  it('gives the empty text when the left hand has no modes', () => {
    const inst = { leftHand: { ...instrument.leftHand, modes: [] } };
    expect(leftModeAt({ instrument: inst, score: { leftMode: [] } }, 0)).toBe('');
  });
});

describe('soundOf and buttonsSounding', () => {
  const b = makeButtonAccordion('B');
  it('does not take inherited members of a map for buttons', () => {
    expect(soundOf(b.rightHand, 'main', 'constructor')).toBeUndefined();
    expect(soundOf(b.rightHand, 'main', '__proto__')).toBeUndefined();
    expect(soundOf(b.rightHand, 'nope', 'R-r1-c0')).toBeUndefined();
  });
  it('finds treble duplicates in board order and ignores Stradella sounds', () => {
    expect(buttonsSounding(b.rightHand, 'main', 41).map((x) => x.id)).toEqual(['R-r1-c0', 'R-r4-c1']);
    expect(buttonsSounding(b.leftHand, 'ready', 36)).toEqual([]);
    expect(buttonsSounding(b.leftHand, 'selective', 84).map((x) => x.id)).toEqual(['L-r3-c0', 'L-r6-c1']);
    expect(buttonsSounding(b.leftHand, 'unknown', 84)).toEqual([]);
  });
});

describe('fingerWorthShowing', () => {
  const bass: ButtonSound = { pitches: [36, 48], match: 'pitchClass', role: 'bass', root: 0 };
  const note: ButtonSound = { pitches: [60], match: 'exact', role: 'note' };
  it.each([
    [bass, 3, false],
    [bass, 4, true],
    [bass, null, false],
    [undefined, 2, true],
    [note, 2, true],
    [{ ...bass, role: 'counterbass' }, 4, false],
    [{ ...bass, role: 'seventh' }, 2, false],
  ] as const)('%j with finger %s → %s', (sound, finger, shown) => {
    expect(fingerWorthShowing(sound, finger)).toBe(shown);
  });
});

describe('hideUnusedDuplicates', () => {
  const inst = makeButtonAccordion('B');
  it('returns the same instrument when the piece uses both duplicate areas', () => {
    const events = [{ hand: 'R', button: 'R-r4-c3' }, { hand: 'L', button: 'L-r6-c0' }];
    expect(hideUnusedDuplicates(inst, events)).toBe(inst);
  });
  it('drops treble rows 4 and 5 and the diminished row when unused', () => {
    const shown = hideUnusedDuplicates(inst, [{ hand: 'R', button: 'R-r1-c0' }, { hand: 'L', button: 'L-r2-c0' }]);
    expect(new Set(shown.rightHand.buttons.map((b) => b.row))).toEqual(new Set([1, 2, 3]));
    expect(shown.leftHand.buttons).toHaveLength(100);
    expect(shown.rightHand.modes).toBe(inst.rightHand.modes);
    expect(inst.rightHand.buttons).toHaveLength(106);
  });
  it('judges hands separately: a left press of an id never keeps a right row', () => {
    const shown = hideUnusedDuplicates(inst, [{ hand: 'L', button: 'R-r4-c3' }, { hand: 'L', button: 'L-r6-c5' }]);
    expect(shown.rightHand.buttons).toHaveLength(64);
    expect(shown.leftHand).toBe(inst.leftHand);
  });
  it('keeps every piano key', () => {
    const piano = makePianoAccordion();
    const shown = hideUnusedDuplicates(piano, []);
    expect(shown.rightHand).toBe(piano.rightHand);
    expect(shown.leftHand.buttons).toHaveLength(100);
  });
});
