import { describe, expect, it } from 'vitest';
import {
  buttonRegisterSet,
  canonicalizeInstrument,
  findBuiltinMatch,
  layoutFingerprint,
  makeButtonAccordion,
  makePianoAccordion,
  pianoRegisterSet,
  registersOf,
} from './index';
import type { Instrument } from '../format';

/** A package's own copy of a built-in layout, as it comes out of JSON. */
const asRead = (inst: Instrument): Instrument => JSON.parse(JSON.stringify(inst));

function renamed(inst: Instrument): Instrument {
  const copy = asRead(inst);
  copy.id = 'my-accordion';
  copy.name = { en: 'Mine' };
  copy.family = 'piano';
  delete copy.registers;
  delete copy.sound;
  copy.rightHand.kind = 'whatever';
  copy.rightHand.fingers = [2, 3];
  copy.leftHand.buttons[0].marker = true;
  copy.leftHand.modes[0].name = { en: 'Other' };
  return copy;
}

describe('findBuiltinMatch', () => {
  it.each([
    ['button-accordion-b', makeButtonAccordion('B')],
    ['button-accordion-c', makeButtonAccordion('C')],
    ['piano-accordion', makePianoAccordion()],
  ] as const)('recognises %s under another id and names', (id, inst) => {
    expect(findBuiltinMatch(renamed(inst))).toBe(id);
  });

  it('fingerprints compare numbers by value', () => {
    const text = JSON.stringify(makeButtonAccordion('B')).replace('"x":4,', '"x":4.0,');
    expect(findBuiltinMatch(JSON.parse(text))).toBe('button-accordion-b');
  });

  it.each([
    ['a changed treble y', (i: Instrument) => { i.rightHand.buttons[3].y += 0.5; }],
    ['a reordered map entry', (i: Instrument) => {
      const m = i.rightHand.modes[0].map;
      const s = m['R-r1-c0'];
      m['R-r1-c0'] = { match: s.match, pitches: s.pitches, role: s.role };
    }],
    ['an extra key in a map entry', (i: Instrument) => { (i.leftHand.modes[0].map['L-r2-c0'] as unknown as Record<string, unknown>).extra = 1; }],
    ['a missing bass button', (i: Instrument) => { i.leftHand.buttons.pop(); }],
    ['a Stradella map without its auxiliary rows flag changed', (i: Instrument) => { i.leftHand.modes[0].auxiliaryRows = []; i.leftHand.modes[1].map = {}; delete i.leftHand.modes[1].auxiliaryRows; }],
  ])('matches nothing with %s', (_what, change) => {
    const inst = asRead(makeButtonAccordion('B'));
    change(inst);
    expect(findBuiltinMatch(inst)).toBeUndefined();
  });

  it('ignores free-bass maps and bass positions', () => {
    const inst = asRead(makeButtonAccordion('C'));
    inst.leftHand.modes[1].map = {};
    inst.leftHand.buttons[5].x = 99;
    expect(findBuiltinMatch(inst)).toBe('button-accordion-c');
  });

  it('prefers the stated built-in id, else registry order', () => {
    const b = asRead(makeButtonAccordion('B'));
    b.id = 'button-accordion-c';
    expect(findBuiltinMatch(b)).toBe('button-accordion-b');
  });

  it('fingerprints a built-in in about 14 to 19 KB', () => {
    for (const inst of [makeButtonAccordion('B'), makePianoAccordion()]) {
      const n = layoutFingerprint(inst).length;
      expect(n).toBeGreaterThan(13_000);
      expect(n).toBeLessThan(19_500);
    }
  });
});

describe('canonicalizeInstrument', () => {
  it('replaces a matching layout by the built-in one with its names and registers', () => {
    const { instrument } = canonicalizeInstrument(renamed(makeButtonAccordion('B')));
    expect(instrument).toEqual(makeButtonAccordion('B'));
    expect(instrument.registers).toEqual(buttonRegisterSet());
  });

  it('keeps an unmatched button layout with family "button" and default registers', () => {
    const inst = renamed(makeButtonAccordion('B'));
    inst.rightHand.kind = 'chromatic';
    inst.rightHand.buttons[0].y = 0.25;
    const { instrument, remapButton } = canonicalizeInstrument(inst);
    expect(instrument.id).toBe('my-accordion');
    expect(instrument.name).toEqual({ en: 'Mine' });
    expect(instrument.family).toBe('button');
    expect(instrument.registers).toBeUndefined();
    expect(registersOf(instrument).right[7].id).toBe('celeste');
    expect(remapButton('L', 'selective', 'L-r6-c1')).toBe('L-r6-c1');
    expect(inst.family).toBe('piano');
  });

  it('gives an unmatched piano-keyed layout family "piano"', () => {
    const inst = asRead(makePianoAccordion());
    inst.family = 'button';
    inst.rightHand.buttons.pop();
    const { instrument } = canonicalizeInstrument(inst);
    expect(instrument.family).toBe('piano');
    expect(registersOf({ family: instrument.family }).right[7].id).toBe('violin');
  });

  it('moves free-bass presses to the built-in button of the note, main rows first', () => {
    const inst = asRead(makeButtonAccordion('B'));
    const free = inst.leftHand.modes[1].map;
    free['L-r6-c5'] = { pitches: [84], match: 'exact', role: 'note' };
    free['L-r3-c19'] = { pitches: [27], match: 'exact', role: 'note' };
    const { remapButton } = canonicalizeInstrument(inst);
    expect(remapButton('L', 'selective', 'L-r6-c5')).toBe('L-r3-c0');
    // the built-in sounds the same note here: unchanged even on the auxiliary row
    expect(remapButton('L', 'selective', 'L-r6-c1')).toBe('L-r6-c1');
    // no built-in button sounds 27
    expect(remapButton('L', 'selective', 'L-r3-c19')).toBe('L-r3-c19');
    // Stradella sounds are never moved; unknown buttons and hands stay
    expect(remapButton('L', 'ready', 'L-r2-c0')).toBe('L-r2-c0');
    expect(remapButton('L', 'selective', 'L-r9-c9')).toBe('L-r9-c9');
    expect(remapButton('X', 'selective', 'L-r6-c5')).toBe('L-r6-c5');
  });

  it('leaves the package instrument untouched', () => {
    const inst = renamed(makePianoAccordion());
    const before = JSON.stringify(inst);
    canonicalizeInstrument(inst);
    expect(JSON.stringify(inst)).toBe(before);
    expect(canonicalizeInstrument(inst).instrument.registers).toEqual(pianoRegisterSet());
  });
});
