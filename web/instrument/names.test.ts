import { describe, expect, it } from 'vitest';
import { chordSymbol, localizeName, nameTranslations, noteName, noteNameWithOctave, pickLocalized } from './index';

describe('note names', () => {
  it.each([
    [60, 'letters', 'C'],
    [-1, 'letters', 'B'],
    [70, 'german', 'B'],
    [71, 'german', 'H'],
    [61, 'solfege', 'Do♯'],
    [67, 'solfege-uk', 'Соль'],
    [66, 'unknown', 'F♯'],
  ])('%i in %s is %s', (p, sys, name) => {
    expect(noteName(p, sys)).toBe(name);
  });
  it.each([
    [60, 'scientific', 'letters', 'C4'],
    [60, 'ordinal', 'letters', 'C5'],
    [61, 'ordinal', 'german', 'Cis5'],
    [0, 'scientific', 'letters', 'C-1'],
    [70, 'scientific', 'german', 'B4'],
    [71, 'ordinal', 'german', 'H5'],
    [-1, 'scientific', 'letters', 'B-2'],
  ])('%i %s %s is %s', (p, num, sys, name) => {
    expect(noteNameWithOctave(p, num, sys)).toBe(name);
  });
  it('defaults to scientific letters', () => {
    expect(noteNameWithOctave(69)).toBe('A4');
  });
});

describe('chordSymbol', () => {
  it.each([
    ['diminished', 'words', 'dim'],
    ['diminished', 'nope', '°'],
    ['major', 'uk', 'Б'],
    ['minor', 'uk-words', 'мін'],
    ['bass', 'standard', undefined],
    ['toString', 'standard', undefined],
  ])('%s in %s', (role, sys, sym) => {
    expect(chordSymbol(role, sys)).toBe(sym);
  });
});

describe('localizeName', () => {
  const stradella = { uk: 'Готова', en: 'Stradella' };
  it.each([
    [stradella, 'de', 'Standardbass'],
    [stradella, 'uk', 'Готова'],
    [stradella, 'en', 'Stradella'],
    [{ uk: 'Тутті', en: 'Master' }, 'pt-BR', 'Master'],
    [{ uk: 'Тутті', en: 'Master' }, 'fr', 'Plein jeu'],
    [{ uk: 'Тутті', en: 'Master' }, 'pl', 'Tutti'],
    [{ en: 'Musette' }, 'fi', 'Musette'],
    [{ uk: 'Мюзет' }, 'de', 'Мюзет'],
    [{ uk: '', en: 'Stradella' }, 'uk', ''],
    [{ en: 'constructor' }, 'de', 'constructor'],
    [{}, 'de', ''],
    [null, 'de', ''],
    [JSON.parse('{"__proto__":{"en":"x"},"uk":"Мюзет"}'), 'de', 'Мюзет'],
    [{ de: 5, en: ['Stradella'], uk: 'Готова' }, 'de', 'Готова'],
    [{ en: { toString: () => 'Stradella' } }, 'de', ''],
  ])('%j in %s is %j', (name, lang, text) => {
    expect(localizeName(name as never, lang)).toBe(text);
  });
  it('translates all twenty names into ten languages', () => {
    expect(Object.keys(nameTranslations)).toHaveLength(20);
    for (const t of Object.values(nameTranslations)) {
      expect(Object.keys(t)).toEqual(['pl', 'de', 'fr', 'it', 'es', 'pt-BR', 'sl', 'sr', 'cs', 'fi']);
    }
  });
});

describe('pickLocalized', () => {
  it.each([
    [{ en: 'Waltz', de: 'Walzer' }, 'cs', 'Waltz'],
    [{ fi: 'Valssi' }, 'de', 'Valssi'],
    [{ en: 'Stradella' }, 'de', 'Stradella'],
    [{}, 'en', ''],
    // Only own string values: a "__proto__" key of a parsed title is an own member, not a text.
    [JSON.parse('{"__proto__":{"en":"x"}}'), 'en', ''],
    [JSON.parse('{"__proto__":{"en":"x"},"fi":"Valssi"}'), 'en', 'Valssi'],
    [JSON.parse('{"en":{"a":1},"de":7,"fi":"Valssi"}'), 'en', 'Valssi'],
    [Object.create({ en: 'Inherited' }), 'en', ''],
  ])('%j in %s is %s', (texts, lang, text) => {
    expect(pickLocalized(texts as never, lang)).toBe(text);
  });
});
