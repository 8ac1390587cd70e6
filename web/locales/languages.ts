import cs from './cs.json';
import de from './de.json';
import en from './en.json';
import es from './es.json';
import fi from './fi.json';
import fr from './fr.json';
import it from './it.json';
import pl from './pl.json';
import ptBR from './pt-BR.json';
import sl from './sl.json';
import sr from './sr.json';
import uk from './uk.json';

/** One message table: texts under their keys, with the reader's error texts nested under `error`. */
export type MessageTable = { [key: string]: string | { [code: string]: string } };

/** Every interface language's table, under its language code. */
export const LanguageTables: Readonly<Record<string, MessageTable>> = {
  uk,
  en,
  cs,
  de,
  es,
  fi,
  fr,
  it,
  pl,
  'pt-BR': ptBR,
  sl,
  sr,
};

export interface LanguageEntry {
  code: string;
  name: string;
}

export const LANGUAGE_STORAGE_KEY = 'brevino.lang';

function orderCodes(codes: string[]): string[] {
  const first = ['uk', 'en'].filter((c) => codes.includes(c));
  const rest = codes.filter((c) => !first.includes(c)).sort((a, b) => a.localeCompare(b));
  return [...first, ...rest];
}

/** The languages in the order of the language select. */
export const languageList: readonly LanguageEntry[] = orderCodes(Object.keys(LanguageTables)).map((code) => {
  const name = LanguageTables[code].languageName;
  return { code, name: typeof name === 'string' && name !== '' ? name : code };
});

function primaryPart(tag: string): string {
  const dash = tag.indexOf('-');
  return dash < 0 ? tag : tag.slice(0, dash);
}

/** The interface language a language tag (as browsers give them) stands for, or undefined. */
export function matchLanguageTag(tag: string | null | undefined): string | undefined {
  const wanted = (tag ?? '').toLowerCase();
  const primary = primaryPart(wanted);
  if (primary === '') return undefined;
  const exact = languageList.find((l) => l.code.toLowerCase() === wanted);
  if (exact) return exact.code;
  return languageList.find((l) => primaryPart(l.code.toLowerCase()) === primary)?.code;
}

function storedChoice(): string | undefined {
  try {
    const value = globalThis.localStorage?.getItem(LANGUAGE_STORAGE_KEY);
    // Only an exact code counts: the value is written by us, anything else is stale or foreign.
    if (value && languageList.some((l) => l.code === value)) return value;
  } catch {
    // Storage unavailable: no stored choice.
  }
  return undefined;
}

function pageHint(): string | undefined {
  try {
    if (typeof document === 'undefined') return undefined;
    const meta = document.querySelector('meta[name="site-language"]');
    return meta ? matchLanguageTag(meta.getAttribute('content')) : undefined;
  } catch {
    return undefined; // a page that cannot be queried gives no hint
  }
}

function browserChoice(): string | undefined {
  try {
    if (typeof navigator === 'undefined') return undefined;
    const tags: readonly string[] = Array.isArray(navigator.languages)
      ? navigator.languages
      : typeof navigator.language === 'string' ? [navigator.language] : [];
    for (const tag of tags) {
      const code = matchLanguageTag(tag);
      if (code) return code;
    }
  } catch {
    // A navigator without language facts counts as no preference.
  }
  return undefined;
}

/** Stored choice, then the page's hint, then the browser's languages, then English. */
export function chooseLanguage(): string {
  return storedChoice() ?? pageHint() ?? browserChoice() ?? 'en';
}
