export { LanguageTables, languageList, matchLanguageTag, chooseLanguage, LANGUAGE_STORAGE_KEY } from './languages';
export type { MessageTable, LanguageEntry } from './languages';
export { i18n, setLanguage } from './setup';
