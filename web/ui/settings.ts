import { isMobile } from '../platform';

/** The values of each setting that is one of a list, in the order the panel offers them. */
export const settingChoices = {
  view: ['front', 'player'],
  labels: ['none', 'note', 'finger'],
  names: ['letters', 'german', 'solfege', 'solfege-uk'],
  chords: ['standard', 'words', 'uk', 'uk-words'],
  chordNotes: ['file', 'full', 'single'],
  octaves: ['ordinal', 'scientific'],
  recordFormat: ['landscape', 'portrait'],
} as const;

export type ChoiceField = keyof typeof settingChoices;

export type ViewSide = (typeof settingChoices.view)[number];
export type LabelKind = (typeof settingChoices.labels)[number];
export type OctaveNumbering = (typeof settingChoices.octaves)[number];
export type NoteNames = (typeof settingChoices.names)[number];
export type ChordStyle = (typeof settingChoices.chords)[number];
export type ChordNotes = (typeof settingChoices.chordNotes)[number];
export type RecordFormat = (typeof settingChoices.recordFormat)[number];

/** Per-hand switches, R the right hand and L the left. */
export interface HandFlags {
  R: boolean;
  L: boolean;
}

/** A stored zoom area: frame centre and width as fractions of the instrument box. */
export interface StoredZoomArea {
  x: number;
  y: number;
  w: number;
}

export interface Settings {
  view: ViewSide;
  labels: LabelKind;
  octaves: OctaveNumbering;
  names: NoteNames;
  chords: ChordStyle;
  chordNotes: ChordNotes;
  metronome: boolean;
  countIn: boolean;
  lanes: boolean;
  duplicates: boolean;
  staff: boolean;
  immersive: boolean;
  immersiveDelay: number;
  record: boolean;
  recordFormat: RecordFormat;
  caption: boolean;
  siteName: string;
  demos: boolean;
  zoomAreas: Record<string, StoredZoomArea>;
  hidden: HandFlags;
  silent: HandFlags;
}

export const SETTINGS_STORAGE_KEY = 'brevino.settings';

function deepFreeze<T extends object>(value: T): Readonly<T> {
  for (const inner of Object.values(value)) if (inner && typeof inner === 'object') deepFreeze(inner);
  return Object.freeze(value);
}

/** The record of a first start; the field order is the order of the stored text. */
export const defaultSettings: Readonly<Settings> = deepFreeze<Settings>({
  view: 'front',
  labels: 'note',
  octaves: 'ordinal',
  names: 'letters',
  chords: 'standard',
  chordNotes: 'file',
  metronome: false,
  countIn: false,
  lanes: true,
  duplicates: false,
  staff: true,
  immersive: false,
  immersiveDelay: 2,
  record: false,
  recordFormat: isMobile ? 'portrait' : 'landscape',
  caption: true,
  siteName: '',
  demos: true,
  zoomAreas: {},
  hidden: { R: false, L: false },
  silent: { R: false, L: false },
});

function computeLargeScreen(): boolean {
  try {
    const side = Math.min(screen.width, screen.height);
    return Number.isFinite(side) ? side >= 600 : true;
  } catch {
    // No screen to measure (a test or a worker): the desktop's large-screen layout.
    return true;
  }
}

/** Whether the smaller screen side is at least 600 CSS pixels; decided once, at load. */
export const isLargeScreen: boolean = computeLargeScreen();

type Plain = Record<string, unknown>;

/** Characters of the video caption's site name and title: one line, far above any real one. */
export const captionTextLimit = 200;

/** A caption text cut to its bound, never inside a surrogate pair. */
export function boundedCaption(text: string): string {
  if (text.length <= captionTextLimit) return text;
  const last = text.charCodeAt(captionTextLimit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? captionTextLimit - 1 : captionTextLimit);
}

/** Whether JSON can write the value back (it cannot write nesting deeper than its stack). */
function writable(value: unknown): boolean {
  try {
    JSON.stringify(value);
    return true;
  } catch {
    return false;
  }
}

function isPlainObject(value: unknown): value is Plain {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const choices: Partial<Record<keyof Settings, readonly string[]>> = settingChoices;

function isFraction(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 && value <= 1;
}

// A stored value of the wrong shape must not reach the views: it is replaced by the default
// (or, inside the zoom map, the bad entry alone is dropped).
function checkedValue(key: keyof Settings, value: unknown): unknown {
  const fallback = defaultSettings[key];
  const allowed = choices[key];
  if (allowed) return typeof value === 'string' && allowed.includes(value) ? value : fallback;
  switch (key) {
    case 'immersiveDelay':
      return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 10 ? value : fallback;
    case 'siteName':
      return typeof value === 'string' ? boundedCaption(value) : fallback;
    case 'hidden':
    case 'silent':
      // Replaced whole: a hand the stored record leaves out reads as false.
      return isPlainObject(value) ? { R: value.R === true, L: value.L === true } : { ...(fallback as HandFlags) };
    case 'zoomAreas': {
      const areas: Record<string, StoredZoomArea> = {};
      if (isPlainObject(value)) {
        for (const [id, area] of Object.entries(value)) {
          if (isPlainObject(area) && isFraction(area.x) && isFraction(area.y) && isFraction(area.w)) {
            areas[id] = { x: area.x, y: area.y, w: area.w };
          }
        }
      }
      return areas;
    }
    default:
      return typeof value === 'boolean' ? value : fallback;
  }
}

/**
 * The defaults with every stored field put over them. Unknown stored fields are
 * kept, except one that JSON cannot write back: it would make every later save fail.
 */
export function mergeStoredSettings(stored: unknown): Settings {
  const record: Plain = {};
  for (const key of Object.keys(defaultSettings) as (keyof Settings)[]) {
    record[key] = checkedValue(key, undefined);
  }
  if (isPlainObject(stored)) {
    for (const [key, value] of Object.entries(stored)) {
      const known = Object.hasOwn(defaultSettings, key);
      if (!known && !writable(value)) continue;
      // Defined rather than assigned, so that a stored "__proto__" stays a plain field.
      Object.defineProperty(record, key, {
        value: known ? checkedValue(key as keyof Settings, value) : value,
        enumerable: true,
        writable: true,
        configurable: true,
      });
    }
  }
  return record as unknown as Settings;
}

/** Reads the stored record; missing, unreadable or broken storage gives the defaults. */
export function loadSettings(): Settings {
  let parsed: unknown;
  try {
    parsed = JSON.parse(globalThis.localStorage?.getItem(SETTINGS_STORAGE_KEY) ?? '{}');
  } catch {
    // Storage that is missing, refused or holds no JSON is the same as nothing stored.
    parsed = {};
  }
  return mergeStoredSettings(parsed);
}

/** Stores the whole record; a storage that is missing or full is ignored. */
export function saveSettings(settings: Settings): void {
  try {
    globalThis.localStorage?.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(settings));
  } catch {
    // The record in memory keeps the change; the page goes on.
  }
}

export type SettingsUpdate = (partial: Partial<Settings>) => void;
