// Bounds on what a package's documents may hold, far above any real piece: a
// title, a name or an id of a thousand characters; 20,000 presses, where ten
// minutes of the densest music have about 10,000. A document past them is
// refused before it is checked or handed to the page, whose every view of it
// (plan, staff, the copy a worker hands over) costs time in proportion: a
// piece at every bound costs the page about as long as the longest stall
// allowed while a package opens.

export const packageBounds = {
  /** Characters of any text or key of a document: titles, names, ids, labels. */
  maxTextLength: 1000,
  /** Entries of the presses and of the loudness curve, the lists that grow with the music. */
  maxEvents: 20_000,
  /** Entries of any other list, or members of any object: tempo changes, buttons, a mode's map. */
  maxListLength: 5_000,
  /** Arrangements in variants.json. */
  maxArrangements: 64,
  /** Values (texts, numbers, lists, objects, ...) in all documents of a package together. */
  maxValues: 1_000_000,
} as const;

const longLists = new Set(['events', 'expression']);

export class PackageTooLarge extends Error {}

/** What is left of the package's value budget, shared by its documents. */
export interface ValueBudget {
  left: number;
}

export const newBudget = (): ValueBudget => ({ left: packageBounds.maxValues });

/**
 * Throws PackageTooLarge when the parsed document has a text, a list or an
 * object past the bounds, or more values than the budget has left. The
 * document's nesting is bounded already, so recursion is safe.
 */
export function checkBounds(value: unknown, budget: ValueBudget, listLimit: number = packageBounds.maxListLength): void {
  if (--budget.left < 0) throw new PackageTooLarge(`more than ${packageBounds.maxValues} values`);
  if (typeof value === 'string') {
    if (value.length > packageBounds.maxTextLength) throw new PackageTooLarge(`a text of more than ${packageBounds.maxTextLength} characters`);
    return;
  }
  if (value === null || typeof value !== 'object') return;
  if (Array.isArray(value)) {
    if (value.length > listLimit) throw new PackageTooLarge(`a list of more than ${listLimit} entries`);
    for (const item of value) checkBounds(item, budget);
    return;
  }
  const keys = Object.keys(value);
  if (keys.length > packageBounds.maxListLength) throw new PackageTooLarge(`an object of more than ${packageBounds.maxListLength} members`);
  for (const key of keys) {
    if (key.length > packageBounds.maxTextLength) throw new PackageTooLarge(`a key of more than ${packageBounds.maxTextLength} characters`);
    checkBounds((value as Record<string, unknown>)[key], budget, longLists.has(key) ? packageBounds.maxEvents : packageBounds.maxListLength);
  }
}
