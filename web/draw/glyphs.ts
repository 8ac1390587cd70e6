// The music font of the staff: Leland, a SMuFL font, drawn as text. One em is
// four staff spaces, so the staff sets the font size to 4 × the staff space.
import musicFontUrl from '../assets/font/Leland.otf?url';
import musicFontLicenseUrl from '../assets/font/LICENSE.txt?url';

export { musicFontUrl, musicFontLicenseUrl };

export const musicFontFamily = 'Leland';

/** Grace notes and hint notes are drawn smaller than normal notes. */
export const graceScale = 0.62;
export const hintScale = 0.75;

/** Notehead advances in staff spaces, used for spacing. */
export const wholeHeadWidth = 1.492;
export const headWidth = 1.3;

export const MusicGlyphs = Object.freeze({
  gClef: '\uE050',
  fClef: '\uE062',
  whole: '\uE0A2',
  half: '\uE0A3',
  black: '\uE0A4',
  dot: '\uE1E7',
  parenLeft: '\uE0F5',
  parenRight: '\uE0F6',
  sharp: '\uE262',
  flat: '\uE260',
  natural: '\uE261',
});

export interface AccidentalGlyph {
  glyph: string;
  /** Bounding-box width in staff spaces (not the advance). */
  width: number;
}

/** By alteration: −1 flat, 0 natural, +1 sharp. */
export const accidentalGlyphs: Readonly<Record<-1 | 0 | 1, AccidentalGlyph>> = Object.freeze({
  [-1]: Object.freeze({ glyph: MusicGlyphs.flat, width: 0.812 }),
  0: Object.freeze({ glyph: MusicGlyphs.natural, width: 0.684 }),
  1: Object.freeze({ glyph: MusicGlyphs.sharp, width: 0.976 }),
});

/** The accidental drawn for an alteration, or none for anything but −1, 0 and +1. */
export function accidentalGlyph(alter: number | null | undefined): AccidentalGlyph | undefined {
  return alter === -1 || alter === 0 || alter === 1 ? accidentalGlyphs[alter] : undefined;
}

/** By segment value in quarters. */
export const restGlyphs: ReadonlyMap<number, string> = new Map([
  [4, '\uE4E3'],
  [2, '\uE4E4'],
  [1, '\uE4E5'],
  [0.5, '\uE4E6'],
  [0.25, '\uE4E7'],
  [0.125, '\uE4E8'],
]);

export const flagUpGlyphs: ReadonlyMap<number, string> = new Map([
  [0.5, '\uE240'],
  [0.25, '\uE242'],
  [0.125, '\uE244'],
]);

export const flagDownGlyphs: ReadonlyMap<number, string> = new Map([
  [0.5, '\uE241'],
  [0.25, '\uE243'],
  [0.125, '\uE245'],
]);

const thirtySecondRest = '\uE4E8';
const thirtySecondFlagUp = '\uE244';

/** The rest glyph of a value; values outside the table draw the thirty-second rest. */
export function restGlyph(value: number): string {
  return restGlyphs.get(value) ?? thirtySecondRest;
}

/** The flag glyph of a value and stem direction; other values draw the thirty-second flag up. */
export function flagGlyph(value: number, stemUp: boolean): string {
  return (stemUp ? flagUpGlyphs : flagDownGlyphs).get(value) ?? thirtySecondFlagUp;
}

/** A time-signature number as the glyphs of its decimal digits. */
export function timeDigit(n: number): string {
  let out = '';
  for (const ch of String(Math.trunc(Math.abs(n)))) out += String.fromCharCode(0xe080 + ch.charCodeAt(0) - 48);
  return out;
}

/** [above the note, below the note]; other articulations are not drawn. */
export const articulationGlyphs: ReadonlyMap<string, readonly [string, string]> = new Map([
  ['staccato', ['\uE4A2', '\uE4A3'] as const],
  ['accent', ['\uE4A0', '\uE4A1'] as const],
]);

export const dynamicGlyphs: ReadonlyMap<string, string> = new Map([
  ['p', '\uE520'],
  ['m', '\uE521'],
  ['f', '\uE522'],
]);

/** A dynamic mark as the glyphs of its letters; unknown letters contribute nothing. */
export function dynamicText(mark: string): string {
  let out = '';
  for (const ch of mark) out += dynamicGlyphs.get(ch) ?? '';
  return out;
}

/** The font size in px for a staff space and a scale (1 for notes). */
export function musicFont(a: number, scale = 1): string {
  return `${4 * a * scale}px ${musicFontFamily}`;
}

let loading: Promise<void> | null = null;

/** The font set of the document, or of the worker that draws video frames. */
function fontSet(): FontFaceSet | undefined {
  if (typeof document !== 'undefined') return document.fonts;
  return (globalThis as { fonts?: FontFaceSet }).fonts;
}

/**
 * Loads the face once; later calls share the first promise. The promise
 * resolves whether or not the font arrives: a failed font only leaves the
 * staff without symbols, which the readiness test sees on every frame.
 */
export function loadMusicFont(url: string = musicFontUrl): Promise<void> {
  if (loading) return loading;
  const fonts = fontSet();
  if (typeof FontFace === 'undefined' || !fonts || typeof fonts.add !== 'function') {
    loading = Promise.resolve();
    return loading;
  }
  const missing = (e: unknown): void => console.warn('the music font could not be loaded; the staff draws without symbols:', e);
  let face: FontFace;
  try {
    face = new FontFace(musicFontFamily, `url(${JSON.stringify(url)})`);
  } catch (e) {
    missing(e);
    loading = Promise.resolve();
    return loading;
  }
  loading = face.load().then(
    (loaded) => {
      fonts.add(loaded);
    },
    missing,
  );
  return loading;
}

const unquote = (family: string): string => family.replace(/^["']|["']$/g, '');

/** True once the document's fonts hold a loaded face of the music font's family. */
export function musicFontReady(): boolean {
  const fonts = fontSet();
  if (!fonts || typeof (fonts as Iterable<FontFace>)[Symbol.iterator] !== 'function') return false;
  for (const face of fonts as Iterable<FontFace>) {
    if (face.status === 'loaded' && unquote(face.family) === musicFontFamily) return true;
  }
  return false;
}

/** For tests: forget the shared loading promise. */
export function resetMusicFontForTests(): void {
  loading = null;
}
