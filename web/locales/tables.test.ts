import { describe, expect, it } from 'vitest';
import { LanguageTables, languageList, type MessageTable } from './languages';

const PLURAL_KEY = 'immersiveDelay';
const CODES = Object.keys(LanguageTables);
const OTHERS = CODES.filter((c) => c !== 'en');

/** Every text of a table under its lookup key ("error." and the code for the nested errors). */
function flatten(table: MessageTable): Map<string, string> {
  const texts = new Map<string, string>();
  for (const [key, value] of Object.entries(table)) {
    if (typeof value === 'string') texts.set(key, value);
    else for (const [code, text] of Object.entries(value)) texts.set(`${key}.${code}`, text as string);
  }
  return texts;
}

function pluralCategories(table: MessageTable): string[] {
  return Object.keys(table)
    .filter((k) => k.startsWith(`${PLURAL_KEY}_`))
    .map((k) => k.slice(PLURAL_KEY.length + 1))
    .sort();
}

function withoutPlurals(texts: Map<string, string>): string[] {
  return [...texts.keys()].filter((k) => !k.startsWith(`${PLURAL_KEY}_`));
}

function placeholders(text: string): string[] {
  return [...text.matchAll(/\{\{\s*([^}]*?)\s*\}\}/g)].map((m) => m[1]).sort();
}

const english = flatten(LanguageTables.en);

describe.each(CODES)('table %s', (code) => {
  const table = LanguageTables[code];
  const texts = flatten(table);

  it('has exactly the English keys, in the English order', () => {
    expect(withoutPlurals(texts)).toEqual(withoutPlurals(english));
    expect(withoutPlurals(texts).length + 1).toBe(146);
  });

  it('has the reader errors as one nested object', () => {
    expect(typeof table.error).toBe('object');
    expect(Object.keys(table.error)).toEqual(Object.keys(LanguageTables.en.error));
  });

  it('has the plural entries of the language and no bare plural key', () => {
    const expected = new Intl.PluralRules(code).resolvedOptions().pluralCategories.slice().sort();
    expect(pluralCategories(table)).toEqual(expected);
    expect(table[PLURAL_KEY]).toBeUndefined();
    const forms = new Set(pluralCategories(table).map((c) => table[`${PLURAL_KEY}_${c}`]));
    expect(forms.size).toBe(1);
  });

  it('carries exactly the placeholders of English in every text', () => {
    const englishPlural = english.get(`${PLURAL_KEY}_other`)!;
    for (const [key, text] of texts) {
      const source = key.startsWith(`${PLURAL_KEY}_`) ? englishPlural : english.get(key)!;
      expect({ key, placeholders: placeholders(text) }).toEqual({ key, placeholders: placeholders(source) });
      // A broken brace would slip past the placeholder match above.
      expect({ key, braces: text.split(/\{\{|\}\}/).some((part) => /[{}]/.test(part)) }).toEqual({ key, braces: false });
    }
  });

  it('has no empty text', () => {
    for (const [key, text] of texts) expect({ key, empty: text.trim() === '' }).toEqual({ key, empty: false });
  });

  it('shows the chord labels themselves and keeps the product names', () => {
    for (const key of ['chordsStandard', 'chordsWords', 'chordsUk', 'chordsUkWords']) {
      expect(table[key]).toBe(LanguageTables.en[key]);
    }
    expect(table.appTitle).toBe(code === 'uk' ? 'Бревіно' : 'Brevino');
    expect(table.openAbout).toMatch(/Brevino Studi/);
    expect(table.openSite).toMatch(/Brevino Studi/);
  });

  it('credits the works the player really uses', () => {
    // Both works of the sound, each followed by its author: the published SoundFont and the bank made from it.
    expect(table.soundCredits).toMatch(/Fluid \(R3\) SoundFont \(Frank Wen\).*FluidR3_GM \(Toby Smithe\).*MIT/);
    expect(table.musicFontCredits).toMatch(/Leland \(MuseScore\).*SIL Open Font License 1\.1/);
  });
});

describe.each(OTHERS)('translation %s', (code) => {
  it('is translated, not a copy of English', () => {
    const texts = flatten(LanguageTables[code]);
    const same = [...texts].filter(([key, text]) => !key.startsWith(`${PLURAL_KEY}_`) && english.get(key) === text).map(([k]) => k);
    // The chord labels, the product name and words such as "Tempo" or "Instrument" may match English.
    expect(same.length, same.join(', ')).toBeLessThanOrEqual(20);
  });
});

describe('languageList', () => {
  it('lists the twelve languages by their own names in select order', () => {
    expect(languageList).toEqual([
      { code: 'uk', name: 'Українська' },
      { code: 'en', name: 'English' },
      { code: 'cs', name: 'Čeština' },
      { code: 'de', name: 'Deutsch' },
      { code: 'es', name: 'Español' },
      { code: 'fi', name: 'Suomi' },
      { code: 'fr', name: 'Français' },
      { code: 'it', name: 'Italiano' },
      { code: 'pl', name: 'Polski' },
      { code: 'pt-BR', name: 'Português (Brasil)' },
      { code: 'sl', name: 'Slovenščina' },
      { code: 'sr', name: 'Srpski' },
    ]);
  });
});
