// Bounds on what a package's documents may hold, far above any real piece: a
// title, a name or an id of a thousand characters; 20,000 presses, where ten
// minutes of the densest music have about 10,000. A document past them is
// refused before it is checked or handed to the page, whose every view of it
// (plan, staff, the copy a worker hands over) costs time in proportion.
//
// The number of values is bounded per document: a score at its bound holds
// the longest lists at their bounds with room to spare; an instrument at its
// bound, ten times the largest built-in one. variants.json is bounded as a
// whole, and each arrangement in it as a score and an instrument: a bound
// per arrangement alone lets 64 of them hold 70 M values. The texts are
// counted before they are parsed (count.ts), so what a refused document costs
// is one pass over the bytes read until its bound; a score at its bound that
// is refused only after its parse costs about a fifth of a second to read.
// The count bounds each list's entries and each object's members too, as the
// parsed document is (the longest list, the most members): a values bound
// alone is reached only after millions of values, tens of megabytes inflated
// where they are distinct keys, which no deflate shrinks much. The largest
// object of a real piece (a bass mode's map) has 120 members.

export const packageBounds = {
  /** Characters of any text or key of a document: titles, names, ids, labels. */
  maxTextLength: 1000,
  /** Entries of the presses and of the loudness curve, the lists that grow with the music. */
  maxEvents: 20_000,
  /** Entries of any other list, or members of any object: tempo changes, buttons, a mode's map. */
  maxListLength: 5_000,
  /** Arrangements in variants.json. */
  maxArrangements: 64,
  /**
   * Values (texts, numbers, literals, lists, objects) of each document. The
   * arrangements of a dense four-minute piece take 36,000 each, 2.3 M for 64;
   * the bound for all of them leaves room for nearly twice that.
   */
  maxValues: { manifest: 10_000, instrument: 100_000, score: 1_000_000, variants: 4_000_000 },
} as const;

/** Values of one arrangement: its object, its instrument and its score. */
export const maxArrangementValues = 1 + packageBounds.maxValues.instrument + packageBounds.maxValues.score;

const longLists = new Set(['events', 'expression']);

export class PackageTooLarge extends Error {}

/**
 * Throws PackageTooLarge when the parsed document has a text, a list or an
 * object past the bounds. Its values and nesting were counted before it was
 * parsed, so the walk is short and recursion safe; texts are checked again
 * here because the count sees bytes, and malformed UTF-8 may decode to more
 * characters than it counted.
 */
export function checkBounds(value: unknown, listLimit: number = packageBounds.maxListLength): void {
  if (typeof value === 'string') {
    if (value.length > packageBounds.maxTextLength) throw new PackageTooLarge(`a text of more than ${packageBounds.maxTextLength} characters`);
    return;
  }
  if (value === null || typeof value !== 'object') return;
  if (Array.isArray(value)) {
    if (value.length > listLimit) throw new PackageTooLarge(`a list of more than ${listLimit} entries`);
    for (const item of value) checkBounds(item);
    return;
  }
  const keys = Object.keys(value);
  if (keys.length > packageBounds.maxListLength) throw new PackageTooLarge(`an object of more than ${packageBounds.maxListLength} members`);
  for (const key of keys) {
    if (key.length > packageBounds.maxTextLength) throw new PackageTooLarge(`a key of more than ${packageBounds.maxTextLength} characters`);
    checkBounds((value as Record<string, unknown>)[key], longLists.has(key) ? packageBounds.maxEvents : packageBounds.maxListLength);
  }
}
