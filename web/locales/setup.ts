import i18next from 'i18next';
import { initReactI18next } from 'react-i18next';
import { LANGUAGE_STORAGE_KEY, LanguageTables, chooseLanguage } from './languages';

function setDocumentLanguage(code: string): void {
  if (typeof document !== 'undefined' && document.documentElement) document.documentElement.lang = code;
}

// Runs while the module is evaluated, so the language is set before anything renders.
void i18next.use(initReactI18next).init({
  resources: Object.fromEntries(Object.entries(LanguageTables).map(([code, table]) => [code, { translation: table }])),
  lng: chooseLanguage(),
  fallbackLng: 'en',
  ns: ['translation'],
  defaultNS: 'translation',
  interpolation: { escapeValue: false },
  initAsync: false,
});
setDocumentLanguage(i18next.language);

export const i18n = i18next;

/** Switches the interface language and remembers it for the next start. */
export function setLanguage(code: string): void {
  void i18next.changeLanguage(code);
  setDocumentLanguage(code);
  try {
    globalThis.localStorage?.setItem(LANGUAGE_STORAGE_KEY, code);
  } catch {
    // Storage unavailable or full: the language still changes for this page.
  }
}
