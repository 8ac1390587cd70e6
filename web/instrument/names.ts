import type { LocalizedText } from '../format';

const noteNames: Record<string, readonly string[]> = {
  letters: ['C', 'C♯', 'D', 'D♯', 'E', 'F', 'F♯', 'G', 'G♯', 'A', 'A♯', 'B'],
  german: ['C', 'Cis', 'D', 'Dis', 'E', 'F', 'Fis', 'G', 'Gis', 'A', 'B', 'H'],
  solfege: ['Do', 'Do♯', 'Re', 'Re♯', 'Mi', 'Fa', 'Fa♯', 'Sol', 'Sol♯', 'La', 'La♯', 'Si'],
  'solfege-uk': ['До', 'До♯', 'Ре', 'Ре♯', 'Мі', 'Фа', 'Фа♯', 'Соль', 'Соль♯', 'Ля', 'Ля♯', 'Сі'],
};

const chordSymbols: Record<string, Readonly<Record<string, string>>> = {
  standard: { major: 'M', minor: 'm', seventh: '7', diminished: '°' },
  words: { major: 'maj', minor: 'min', seventh: '7', diminished: 'dim' },
  uk: { major: 'Б', minor: 'М', seventh: '7', diminished: 'Зм' },
  'uk-words': { major: 'маж', minor: 'мін', seventh: '7', diminished: 'зм' },
};

const own = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

/** Name of the pitch class; an unknown system falls back to letters. */
export function noteName(pitch: number, system = 'letters'): string {
  const names = own(noteNames, system) ? noteNames[system] : noteNames.letters;
  return names[((pitch % 12) + 12) % 12];
}

export function noteNameWithOctave(pitch: number, numbering = 'scientific', system = 'letters'): string {
  const octave = Math.floor(pitch / 12) - (numbering === 'scientific' ? 1 : 0);
  return noteName(pitch, system) + String(octave);
}

/** Symbol of a chord role; undefined for roles that are not chords. */
export function chordSymbol(role: string, system = 'standard'): string | undefined {
  const table = own(chordSymbols, system) ? chordSymbols[system] : chordSymbols.standard;
  return own(table, role) ? table[role] : undefined;
}

type TranslationRow = readonly [string, string, string, string, string, string, string, string, string, string];
const translationLanguages = ['pl', 'de', 'fr', 'it', 'es', 'pt-BR', 'sl', 'sr', 'cs', 'fi'] as const;

const rows: [string, TranslationRow][] = [
  ['Button accordion, B-griff', ['Akordeon guzikowy, system B', 'Knopfakkordeon, B-Griff', 'Accordéon à boutons, système B (si)', 'Fisarmonica a bottoni, sistema B', 'Acordeón de botones, sistema B', 'Acordeão de botões, sistema B', 'Gumbna harmonika, B-sistem', 'Dugmetara, B-grif', 'Knoflíkový akordeon, B-systém', 'Näppäinharmonikka, B-järjestelmä']],
  ['Button accordion, C-griff', ['Akordeon guzikowy, system C', 'Knopfakkordeon, C-Griff', 'Accordéon à boutons, système C (do)', 'Fisarmonica a bottoni, sistema C', 'Acordeón de botones, sistema C', 'Acordeão de botões, sistema C', 'Gumbna harmonika, C-sistem', 'Dugmetara, C-grif', 'Knoflíkový akordeon, C-systém', 'Näppäinharmonikka, C-järjestelmä']],
  ['Piano accordion', ['Akordeon klawiszowy', 'Pianoakkordeon', 'Accordéon à touches piano', 'Fisarmonica a tastiera', 'Acordeón de teclas', 'Acordeão de teclado', 'Klavirska harmonika', 'Klavirna harmonika', 'Klávesový akordeon', 'Pianoharmonikka']],
  ['Stradella', ['Standardowa', 'Standardbass', 'Standard', 'Standard', 'Estándar', 'Padrão', 'Standardna', 'Standardni', 'Standardní', 'Vakio']],
  ['Free bass', ['Melodyczna', 'Melodiebass', 'Chromatique', 'Bassi sciolti', 'Bajos libres', 'Baixos soltos', 'Melodijska', 'Melodijski', 'Melodické', 'Melodia']],
  ['Keyboard', ['Klawiatura', 'Tastatur', 'Clavier', 'Tastiera', 'Teclado', 'Teclado', 'Klaviatura', 'Klavijatura', 'Klaviatura', 'Näppäimistö']],
  ['Clarinet', ['Klarnet', 'Klarinette', 'Clarinette', 'Clarinetto', 'Clarinete', 'Clarinete', 'Klarinet', 'Klarinet', 'Klarinet', 'Klarinetti']],
  ['Bassoon', ['Fagot', 'Fagott', 'Basson', 'Fagotto', 'Fagot', 'Fagote', 'Fagot', 'Fagot', 'Fagot', 'Fagotti']],
  ['Piccolo', ['Piccolo', 'Piccolo', 'Piccolo', 'Ottavino', 'Flautín', 'Flautim', 'Pikolo', 'Pikolo', 'Pikola', 'Pikkolo']],
  ['Bandoneon', ['Bandoneon', 'Bandoneon', 'Bandonéon', 'Bandoneon', 'Bandoneón', 'Bandoneon', 'Bandoneon', 'Bandoneon', 'Bandoneon', 'Bandoneon']],
  ['Oboe', ['Obój', 'Oboe', 'Hautbois', 'Oboe', 'Oboe', 'Oboé', 'Oboa', 'Oboa', 'Hoboj', 'Oboe']],
  ['Organ', ['Organy', 'Orgel', 'Orgue', 'Organo', 'Órgano', 'Órgão', 'Orgle', 'Orgulje', 'Varhany', 'Urut']],
  ['Harmonium', ['Fisharmonia', 'Harmonium', 'Harmonium', 'Armonium', 'Armonio', 'Harmônio', 'Harmonij', 'Harmonijum', 'Harmonium', 'Harmoni']],
  ['Violin', ['Skrzypce', 'Violine', 'Violon', 'Violino', 'Violín', 'Violino', 'Violina', 'Violina', 'Housle', 'Viulu']],
  ['Celeste', ['Czelesta', 'Celesta', 'Célesta', 'Celesta', 'Celesta', 'Celesta', 'Čelesta', 'Čelesta', 'Celesta', 'Celesta']],
  ['Accordion', ['Akordeon', 'Akkordeon', 'Accordéon', 'Fisarmonica', 'Acordeón', 'Acordeão', 'Harmonika', 'Harmonika', 'Akordeon', 'Harmonikka']],
  ['Master', ['Tutti', 'Master', 'Plein jeu', 'Master', 'Master', 'Master', 'Tutti', 'Tutti', 'Tutti', 'Tutti']],
  ['Full', ['Pełny', 'Voll', 'Plein', 'Pieno', 'Lleno', 'Cheio', 'Polni', 'Puni', 'Plný', 'Täysi']],
  ['Soft (4′)', ['Miękki (4′)', 'Weich (4′)', 'Doux (4′)', 'Dolce (4′)', 'Suave (4′)', 'Suave (4′)', 'Mehki (4′)', 'Meki (4′)', 'Jemný (4′)', 'Pehmeä (4′)']],
  ['Deep (16′)', ['Głęboki (16′)', 'Tief (16′)', 'Profond (16′)', 'Profondo (16′)', 'Grave (16′)', 'Grave (16′)', 'Globoki (16′)', 'Duboki (16′)', 'Hluboký (16′)', 'Syvä (16′)']],
];

/** English name → its text in the ten languages other than "uk" and "en". */
export const nameTranslations: Readonly<Record<string, Readonly<Record<string, string>>>> = Object.freeze(
  Object.fromEntries(
    rows.map(([en, texts]) => [en, Object.freeze(Object.fromEntries(translationLanguages.map((l, i) => [l, texts[i]])))]),
  ),
);

function entry(texts: object | null | undefined, key: string): string | undefined {
  if (texts == null || typeof texts !== 'object' || !own(texts, key)) return undefined;
  const v = (texts as Record<string, unknown>)[key];
  // Only the texts' own strings: anything else in a package's name counts as absent.
  return typeof v === 'string' ? v : undefined;
}

function firstValue(texts: object | null | undefined): string | undefined {
  if (texts == null || typeof texts !== 'object') return undefined;
  for (const v of Object.values(texts)) if (typeof v === 'string') return v;
  return undefined;
}

/** Instrument, mode and register names in any interface language. */
export function localizeName(name: LocalizedText | null | undefined, language: string): string {
  const en = entry(name, 'en');
  return (
    entry(name, language) ??
    (en !== undefined ? entry(own(nameTranslations, en) ? nameTranslations[en] : undefined, language) : undefined) ??
    en ??
    firstValue(name) ??
    ''
  );
}

/** A text in the language, else English, else the first one written. */
export function pickLocalized(texts: LocalizedText | null | undefined, language: string): string {
  return entry(texts, language) ?? entry(texts, 'en') ?? firstValue(texts) ?? '';
}
