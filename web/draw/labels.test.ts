import { describe, expect, it } from 'vitest';
import type { ButtonSound } from '../format';
import { makeButtonAccordion } from '../instrument';
import { buttonLabel, isDarkButton } from './labels';

const exact = (p: number): ButtonSound => ({ pitches: [p], match: 'exact', role: 'note' });
const pc = (role: string, root?: number): ButtonSound => ({ pitches: [36, 48], match: 'pitchClass', role, ...(root === undefined ? {} : { root }) });

describe('isDarkButton', () => {
  it.each([
    ['black key without sound', 'black', undefined, true],
    ['white key sounding C♯', 'white', exact(61), false],
    ['round C', 'round', exact(60), false],
    ['round C♯', 'round', exact(61), true],
    ['round B♭ below zero octave', 'round', exact(-2), true],
    ['round without sound', 'round', undefined, false],
    ['bass on E♭', 'round', pc('bass', 3), true],
    ['bass without root counts as C', 'round', pc('bass'), false],
    ['chord on F♯', 'round', pc('major', 6), true],
    ['exact sound without pitches', 'round', { pitches: [], match: 'exact', role: 'note' }, false],
    ['unknown shape with a dark note', 'hexagon', exact(70), true],
  ])('%s', (_n, shape, sound, want) => {
    expect(isDarkButton({ shape }, sound)).toBe(want);
  });
});

describe('buttonLabel', () => {
  it.each([
    ['no sound', undefined, 'scientific', 'letters', 'standard', ''],
    ['note, scientific', exact(60), 'scientific', 'letters', 'standard', 'C4'],
    ['note, ordinal', exact(60), 'ordinal', 'letters', 'standard', 'C5'],
    ['note, german B', exact(70), 'scientific', 'german', 'standard', 'B4'],
    ['note, german H ordinal', exact(71), 'ordinal', 'german', 'standard', 'H5'],
    ['note, solfège', exact(67), 'scientific', 'solfege', 'standard', 'Sol4'],
    ['note, Ukrainian solfège', exact(68), 'scientific', 'solfege-uk', 'standard', 'Соль♯4'],
    ['naming unset', exact(61), 'scientific', undefined, undefined, 'C♯4'],
    ['bass', pc('bass', 0), 'scientific', 'letters', 'standard', 'C'],
    ['counterbass', pc('counterbass', 0), 'scientific', 'letters', 'standard', 'c'],
    ['counterbass in solfège', pc('counterbass', 4), 'scientific', 'solfege', 'standard', 'mi'],
    ['counterbass in Ukrainian', pc('counterbass', 9), 'scientific', 'solfege-uk', 'standard', 'ля'],
    ['bass, german', pc('bass', 10), 'scientific', 'german', 'standard', 'B'],
    ['major, standard', pc('major', 7), 'scientific', 'letters', 'standard', 'M'],
    ['minor, words', pc('minor', 7), 'scientific', 'letters', 'words', 'min'],
    ['seventh, uk', pc('seventh', 7), 'scientific', 'letters', 'uk', '7'],
    ['diminished, uk-words', pc('diminished', 7), 'scientific', 'letters', 'uk-words', 'зм'],
    ['diminished, uk', pc('diminished', 7), 'scientific', 'letters', 'uk', 'Зм'],
    ['major, unknown style', pc('major', 7), 'scientific', 'letters', 'fancy', 'M'],
    ['chord style unset', pc('diminished', 7), 'scientific', 'letters', undefined, '°'],
    ['other role on a pitch class', pc('note', 2), 'scientific', 'letters', 'standard', 'D'],
    ['root missing', pc('bass'), 'scientific', 'letters', 'standard', 'C'],
  ])('%s', (_n, sound, octaves, names, chords, want) => {
    expect(buttonLabel(sound, octaves, names, chords)).toBe(want);
  });

  it('labels the C column of the built-in bass board', () => {
    const left = makeButtonAccordion('B').leftHand;
    const ready = left.modes[0].map;
    const labels = [1, 2, 3, 4, 5, 6].map((r) => buttonLabel(ready[`L-r${r}-c11`], 'scientific', 'letters', 'standard'));
    expect(labels).toEqual(['e', 'C', 'M', 'm', '7', '°']);
  });
});
