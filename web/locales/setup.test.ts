// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import type * as Locales from './index';

let locales: typeof Locales;

beforeAll(async () => {
  // The language is chosen while the module is evaluated: give it a browser preference first.
  vi.stubGlobal('navigator', { languages: ['de-AT', 'en'], language: 'de-AT' });
  locales = await import('./index');
  vi.unstubAllGlobals();
});

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  localStorage.clear();
  document.head.querySelectorAll('meta[name="site-language"]').forEach((m) => m.remove());
});

describe('start-up', () => {
  it('sets up i18next with the chosen language and puts it on the document', () => {
    expect(locales.i18n.language).toBe('de');
    expect(document.documentElement.lang).toBe('de');
    expect(locales.i18n.t('play')).toBe(locales.LanguageTables.de.play);
  });
});

interface Arrangement {
  stored?: string;
  hint?: string;
  languages?: string[];
  language?: string;
  storageThrows?: boolean;
}

function arrange({ stored, hint, languages, language, storageThrows }: Arrangement): void {
  if (stored !== undefined) localStorage.setItem('brevino.lang', stored);
  if (storageThrows) vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new Error('denied'); });
  if (hint !== undefined) {
    const meta = document.createElement('meta');
    meta.name = 'site-language';
    meta.content = hint;
    document.head.append(meta);
  }
  vi.stubGlobal('navigator', { languages, language });
}

describe('chooseLanguage', () => {
  it.each<[string, Arrangement, string]>([
    ['de-AT then en', { languages: ['de-AT', 'en'] }, 'de'],
    ['pt-PT', { languages: ['pt-PT'] }, 'pt-BR'],
    ['PT-br in odd case', { languages: ['PT-br'] }, 'pt-BR'],
    ['sr-Latn-RS', { languages: ['sr-Latn-RS'] }, 'sr'],
    ['en-GB', { languages: ['en-GB'] }, 'en'],
    ['zh-CN then ja', { languages: ['zh-CN', 'ja'] }, 'en'],
    ['an unknown then a known language', { languages: ['ja', 'sl-SI'] }, 'sl'],
    ['an empty tag is skipped', { languages: ['', 'es-419'] }, 'es'],
    ['an empty list and no hint', { languages: [] }, 'en'],
    ['no list: the single language', { language: 'cs-CZ' }, 'cs'],
    ['no navigator facts at all', {}, 'en'],
    ['stored fr beats the browser', { stored: 'fr', languages: ['de'] }, 'fr'],
    ['stored pt-BR', { stored: 'pt-BR', languages: ['de'] }, 'pt-BR'],
    ['stored pt-br is ignored, the browser decides', { stored: 'pt-br', languages: ['pt-BR'] }, 'pt-BR'],
    ['stored PT-BR is ignored', { stored: 'PT-BR', languages: [] }, 'en'],
    ['stored de-AT is ignored, the hint decides', { stored: 'de-AT', hint: 'it', languages: ['de'] }, 'it'],
    ['stored empty text is ignored', { stored: '', languages: ['fi'] }, 'fi'],
    ['unreadable storage is no stored choice', { storageThrows: true, languages: ['fi'] }, 'fi'],
    ['the hint beats the browser', { hint: 'uk-UA', languages: ['de'] }, 'uk'],
    ['the stored choice beats the hint', { stored: 'pl', hint: 'uk' }, 'pl'],
    ['an unknown hint falls through to the browser', { hint: 'xx', languages: ['pl'] }, 'pl'],
    ['an empty hint falls through', { hint: '', languages: ['it-CH'] }, 'it'],
  ])('%s', (_name, arrangement, expected) => {
    arrange(arrangement);
    expect(locales.chooseLanguage()).toBe(expected);
  });

  it('never stores what it chose', () => {
    arrange({ languages: ['de'] });
    locales.chooseLanguage();
    expect(localStorage.getItem('brevino.lang')).toBeNull();
  });
});

describe('matchLanguageTag', () => {
  it.each<[string | undefined, string | undefined]>([
    ['pt', 'pt-BR'],
    ['pt-br', 'pt-BR'],
    ['UK', 'uk'],
    ['-BR', undefined],
    ['', undefined],
    [undefined, undefined],
    ['english', undefined],
  ])('%s → %s', (tag, code) => {
    expect(locales.matchLanguageTag(tag)).toBe(code);
  });
});

describe('setLanguage', () => {
  it('switches the texts and the document language and stores the code', () => {
    locales.setLanguage('pl');
    expect(locales.i18n.language).toBe('pl');
    expect(document.documentElement.lang).toBe('pl');
    expect(localStorage.getItem('brevino.lang')).toBe('pl');
    expect(locales.i18n.t('play')).toBe(locales.LanguageTables.pl.play);
  });

  it('still switches when storing fails', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    expect(() => locales.setLanguage('sr')).not.toThrow();
    expect(locales.i18n.language).toBe('sr');
    expect(document.documentElement.lang).toBe('sr');
  });
});

describe('lookup', () => {
  const t = (code: string) => locales.i18n.getFixedT(code);

  it.each<[string, number, string]>([
    ['fr', 0, 'one'],
    ['pt-BR', 0, 'one'],
    ['en', 0, 'other'],
    ['de', 0, 'other'],
    ['en', 1, 'one'],
    ['sl', 2, 'two'],
    ['sl', 3, 'few'],
    ['cs', 2, 'few'],
    ['cs', 5, 'other'],
    ['pl', 2, 'few'],
    ['pl', 5, 'many'],
    ['uk', 2, 'few'],
    ['uk', 5, 'many'],
    ['sr', 2, 'few'],
    ['sr', 21, 'one'],
  ])('%s with count %i picks the %s entry', (code, count, category) => {
    for (const c of new Intl.PluralRules(code).resolvedOptions().pluralCategories) {
      locales.i18n.addResource(code, 'translation', `probe_${c}`, c);
    }
    expect(t(code)('probe', { count })).toBe(category);
  });

  it('every language has a delay text for every delay the slider offers', () => {
    for (const { code } of locales.languageList) {
      for (let seconds = 0; seconds <= 10; seconds += 1) {
        const text = t(code)('immersiveDelay', { count: seconds });
        expect(text).toContain(`${seconds}`);
        expect(text).not.toContain('immersiveDelay');
      }
    }
  });

  it('texts with a count but no plural entries use the bare key', () => {
    expect(t('en')('warnings', { count: 3 })).toBe('Warnings in file: 3');
    expect(t('pl')('error.invalid', { count: 5 })).toBe('Plik zawiera błędy (5)');
    expect(t('uk')('error.not-zip')).toBe('Це не файл .brevpack');
  });

  it('falls back to English, then to the key', () => {
    locales.i18n.addResource('en', 'translation', 'probeEnglishOnly', 'English text');
    expect(t('de')('probeEnglishOnly')).toBe('English text');
    expect(t('de')('probeNowhere')).toBe('probeNowhere');
  });

  it('inserts values as they are, without markup escaping', () => {
    expect(t('en')('accountSignedIn', { email: '<b>a&b</b>' })).toBe('Signed in as <b>a&b</b>');
  });
});
