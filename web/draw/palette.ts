// Colours shared by every drawing of the instrument, the lanes and the staff.

export interface InstrumentPaletteRecord {
  /** Board plate: middle, sides. */
  board: readonly [string, string];
  /** Light buttons: disc gradient stops 0, 0.6, 1; white keys use the first two. */
  pearl: readonly [string, string, string];
  /** Dark buttons and black keys: disc gradient stops 0, 0.6, 1. */
  ebony: readonly [string, string, string];
  textOnPearl: string;
  textOnEbony: string;
  marker: string;
  /** Highlight colours of fingers 1 to 5. */
  fingers: readonly [string, string, string, string, string];
  /** Highlight colour of a press without a finger. */
  hand: string;
}

export const InstrumentPalette: InstrumentPaletteRecord = Object.freeze({
  board: Object.freeze(['#2a2725', '#0c0b0a'] as const),
  pearl: Object.freeze(['#ffffff', '#ece6da', '#9f988b'] as const),
  ebony: Object.freeze(['#6e6e6e', '#1d1d1d', '#000000'] as const),
  textOnPearl: '#3b352d',
  textOnEbony: '#ece7dd',
  marker: '#8a8175',
  fingers: Object.freeze(['#a374e0', '#3d8fe0', '#24b07a', '#f0a020', '#e5484d'] as const),
  hand: '#e5484d',
});

export interface BodyColours {
  light: string;
  mid: string;
  dark: string;
}

/** Case bodies. */
export const CaseColours: BodyColours = Object.freeze({ light: '#2b2a29', mid: '#121111', dark: '#030303' });

/** Metal: screws, clasps, bellows corner guards. */
export const ChromeColours: BodyColours = Object.freeze({ light: '#fbfbfb', mid: '#a9a9a9', dark: '#5c5c5c' });

/** Red, green and blue channels of each hand's lane colour, for rgba(). */
export const laneColours: Readonly<Record<'R' | 'L', string>> = Object.freeze({ R: '61, 143, 224', L: '240, 160, 32' });

function parseHex(c: string): [number, number, number] | undefined {
  const m = /^#([0-9a-f]{6})$/i.exec(c);
  if (!m) return undefined;
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/**
 * Channel-wise mix of two "#rrggbb" colours, as "rgb(r,g,b)". A colour that is
 * not in that form is returned unchanged, so a bad value stays visible.
 */
export function mixColour(a: string, b: string, t: number): string {
  const ca = parseHex(a);
  const cb = parseHex(b);
  if (!ca || !cb) return a;
  const k = Number.isFinite(t) ? Math.min(1, Math.max(0, t)) : 0;
  const r = Math.round(ca[0] + (cb[0] - ca[0]) * k);
  const g = Math.round(ca[1] + (cb[1] - ca[1]) * k);
  const bl = Math.round(ca[2] + (cb[2] - ca[2]) * k);
  return `rgb(${r},${g},${bl})`;
}
