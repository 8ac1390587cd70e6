import { describe, expect, it } from 'vitest';
import { estimateKey, fifthsOfMajorTonic, keyAlterations, spellPitch, spellWithAlter } from './key';

const scale = (pitches: number[], dur = 480) => pitches.map((p) => ({ pitches: [p], dur }));

describe('estimateKey', () => {
  it.each([
    ['no notes', [], 0],
    ['zero weight only', [{ pitches: [60, 64], dur: 0 }], 0],
    ['all twelve bins equal', scale([60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71]), 0],
    ['only Cs', scale([60, 72, 48]), 0],
    ['only Es', scale([64, 76]), 4],
    ['only As', scale([69, 57]), 3],
    ['only Gs', scale([67]), 1],
    ['C major scale', scale([60, 62, 64, 65, 67, 69, 71, 72]), 0],
    ['A harmonic minor', scale([57, 59, 60, 62, 64, 65, 68, 69]), 0],
    ['F sharp major scale', scale([66, 68, 70, 71, 73, 75, 77, 78]), 6],
    ['D flat major scale', scale([61, 63, 65, 66, 68, 70, 72, 73]), -5],
  ])('%s', (_name, notes, fifths) => {
    expect(estimateKey(notes)).toBe(fifths);
  });

  it('weights a chord by its duration in every pitch class', () => {
    // A long E minor triad outweighs a short C; E minor's relative major is G.
    const notes = [
      { pitches: [52, 55, 59], dur: 3840 },
      { pitches: [64, 67, 71], dur: 1920 },
      { pitches: [60], dur: 120 },
    ];
    expect(estimateKey(notes)).toBe(1);
  });

  it('counts negative pitches in the right bin', () => {
    expect(estimateKey(scale([-8]))).toBe(4); // -8 is pitch class 4
  });
});

describe('fifthsOfMajorTonic', () => {
  it('gives the signature of every major tonic', () => {
    expect(Array.from({ length: 12 }, (_, pc) => fifthsOfMajorTonic(pc))).toEqual([0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5]);
  });
});

describe('keyAlterations', () => {
  it.each([
    [0, [0, 0, 0, 0, 0, 0, 0]],
    [2, [1, 0, 0, 1, 0, 0, 0]],
    [-3, [0, 0, -1, 0, 0, -1, -1]],
    [7, [1, 1, 1, 1, 1, 1, 1]],
    [9, [1, 1, 1, 1, 1, 1, 1]],
    [-8, [-1, -1, -1, -1, -1, -1, -1]],
  ])('fifths %d', (fifths, alts) => {
    expect(keyAlterations(fifths)).toEqual(alts);
  });
});

describe('spellPitch', () => {
  // letter index, alteration, step
  it.each([
    [60, 0, 0, 0, 28],
    [61, 0, 0, 1, 28],
    [70, 0, 5, 1, 33],
    [61, -1, 1, -1, 29],
    [63, -1, 2, -1, 30],
    [65, 6, 2, 1, 30], // E sharp in F sharp major
    [64, 6, 2, 0, 30], // E natural against the key
    [59, -6, 0, -1, 28], // C flat sounding 59 sits on C4
    [60, 7, 6, 1, 27], // B sharp sounding 60 sits on B3
    [65, 7, 2, 1, 30],
    [63, 2, 1, 1, 29], // D sharp in D major: sharp for a black key outside the key
    [66, -2, 4, -1, 32], // G flat in B flat major
    [64, 0, 2, 0, 30],
    [43, 0, 4, 0, 18],
    [50, 0, 1, 0, 22],
  ])('pitch %d in %d', (pitch, fifths, letter, alteration, step) => {
    expect(spellPitch(pitch, fifths)).toEqual({ letter, alteration, step });
  });

  it('spells the C major scale without alterations', () => {
    const spelled = [60, 62, 64, 65, 67, 69, 71, 72].map((p) => spellPitch(p, 0));
    expect(spelled.map((s) => s.alteration)).toEqual([0, 0, 0, 0, 0, 0, 0, 0]);
    expect(spelled.map((s) => s.step)).toEqual([28, 29, 30, 31, 32, 33, 34, 35]);
  });
});

describe('spellWithAlter', () => {
  it.each([
    [61, 0, -1, 1, -1, 29],
    [61, -1, 1, 0, 1, 28],
    [60, 0, 1, 6, 1, 27],
    [61, 0, 0, 0, 1, 28], // natural on a black key: automatic
    [61, -1, 0.5, 1, -1, 29], // fraction: automatic
    [61, 0, undefined, 0, 1, 28],
    [62, 0, 2, 0, 2, 28], // double sharp C sounding D
  ])('pitch %d in %d with alter %s', (pitch, fifths, alter, letter, alteration, step) => {
    expect(spellWithAlter(pitch, fifths, alter)).toEqual({ letter, alteration, step });
  });
});
