// Counting what a JSON text would build before anything is built from it. A
// parse turns a few bytes into an object of many times their size ("{}," is
// three bytes and an object), so a small file can hold millions of values; the
// count stops at the first bound passed, after one pass over at most the bytes
// read so far. It is fed the bytes of an entry as they are inflated, so a
// refused entry is not even inflated to its end.
//
// The count is exact for valid JSON. On invalid text it may be wrong after the
// first fault, where the parse that follows stops too: the parse never builds
// more than the count has seen.
import { PackageTooLarge } from './bounds';

export interface CountBounds {
  /** Values (texts, numbers, literals, lists, objects) of the whole text. */
  maxValues: number;
  /** Deepest nesting of lists and objects. */
  maxDepth: number;
  /** Characters (UTF-16 units) of any text or key. */
  maxTextLength: number;
  /** Entries of any list. */
  maxEntries: number;
  /** Members of any object. */
  maxMembers: number;
  /**
   * When given, the text is meant to be a list of at most `max` items, each of
   * at most `maxValues` values (a text that is no list counts as one item).
   */
  items?: { max: number; maxValues: number };
}

const list = 1;
const object = 2;

// What the next token is, outside texts.
const none = 0;
const value = 1;
const key = 2;

/** A pass over a JSON text in chunks of UTF-8 bytes; push throws PackageTooLarge at the first bound passed. */
export class JsonCounter {
  private readonly bounds: CountBounds;
  private readonly kinds: Uint8Array;
  /** Entries or members so far of each open list or object. */
  private readonly sizes: Uint32Array;
  private depth = 0;
  private next = value;
  private inText = false;
  private escaped = false;
  /** Hex digits of a \u escape still to skip. */
  private hexLeft = 0;
  private textLength = 0;
  /** Values of the current item. */
  private itemValues = 0;
  private items = 0;
  private total = 0;
  private deepest = 0;
  private longest = 0;

  constructor(bounds: CountBounds) {
    this.bounds = bounds;
    this.kinds = new Uint8Array(bounds.maxDepth + 1);
    this.sizes = new Uint32Array(bounds.maxDepth + 1);
  }

  push(bytes: Uint8Array): void {
    const { maxTextLength, maxDepth } = this.bounds;
    const kinds = this.kinds;
    // The state in locals while the bytes are read, put back however the pass ends.
    let { depth, next, inText, escaped, hexLeft, textLength, deepest, longest } = this;
    const n = bytes.length;
    try {
      for (let i = 0; i < n; i++) {
        let c = bytes[i];
        if (inText) {
          if (hexLeft > 0) {
            hexLeft--;
            continue;
          }
          if (escaped) {
            escaped = false;
            if (c === 0x75) hexLeft = 4;
            textLength++;
          } else {
            // Plain ASCII, one unit a byte, up to whatever else comes.
            while (c >= 0x20 && c < 0x80 && c !== 0x22 && c !== 0x5c && textLength < maxTextLength) {
              textLength++;
              if (++i === n) break;
              c = bytes[i];
            }
            if (i === n) break;
            if (c === 0x5c) {
              escaped = true;
              continue;
            } else if (c === 0x22) {
              inText = false;
              if (textLength > longest) longest = textLength;
              continue;
            } else if ((c & 0xc0) !== 0x80) {
              // A lead byte or an ASCII one starts a character; a four-byte one takes two units.
              textLength += c >= 0xf0 && c <= 0xf4 ? 2 : 1;
            } else {
              continue;
            }
          }
          if (textLength > maxTextLength) throw new PackageTooLarge(`a text of more than ${maxTextLength} characters`);
          continue;
        }
        switch (c) {
          case 0x22:
            if (next !== key) this.count(depth);
            inText = true;
            textLength = 0;
            next = none;
            break;
          case 0x5b:
          case 0x7b:
            this.count(depth);
            if (++depth > maxDepth) throw new PackageTooLarge(`lists or objects nested more than ${maxDepth} deep`);
            if (depth > deepest) deepest = depth;
            kinds[depth] = c === 0x5b ? list : object;
            this.sizes[depth] = 0;
            next = c === 0x5b ? value : key;
            break;
          case 0x5d:
          case 0x7d:
            if (depth > 0) depth--;
            next = none;
            break;
          case 0x2c:
            next = kinds[depth] === object ? key : value;
            break;
          case 0x3a:
            next = value;
            break;
          case 0x20:
          case 0x0a:
          case 0x0d:
          case 0x09:
            break;
          default:
            // The first byte of a number or literal; bytes above ASCII (a byte-order mark) start nothing.
            if (c < 0x80 && next !== none) {
              this.count(depth);
              next = none;
            }
        }
      }
    } finally {
      Object.assign(this, { depth, next, inText, escaped, hexLeft, textLength, deepest, longest });
    }
  }

  /** Counts a value that starts at this depth. */
  private count(depth: number): void {
    const { items, maxValues, maxEntries, maxMembers } = this.bounds;
    // Each member's value is counted, its key is not: one member a value.
    const kind = this.kinds[depth];
    if (kind !== 0) {
      const size = ++this.sizes[depth];
      if (kind === list && size > maxEntries) throw new PackageTooLarge(`a list of more than ${maxEntries} entries`);
      if (kind === object && size > maxMembers) throw new PackageTooLarge(`an object of more than ${maxMembers} members`);
    }
    if (items !== undefined) {
      if (depth === 1 && this.kinds[1] === list) {
        if (++this.items > items.max) throw new PackageTooLarge(`a list of more than ${items.max} items`);
        this.itemValues = 0;
      }
      if (this.itemValues === items.maxValues) throw new PackageTooLarge(`an item of more than ${items.maxValues} values`);
      this.itemValues++;
    }
    if (this.total === maxValues) throw new PackageTooLarge(`more than ${maxValues} values`);
    this.total++;
  }

  /** What the text held so far: all its values, its deepest nesting, its longest text or key. */
  counts(): JsonCounts {
    return { values: this.total, depth: this.deepest, longestText: this.longest };
  }
}

export interface JsonCounts {
  values: number;
  depth: number;
  longestText: number;
}

/** What the whole text holds; throws PackageTooLarge at the first bound it passes. */
export function countJson(bytes: Uint8Array, bounds: CountBounds): JsonCounts {
  const counter = new JsonCounter(bounds);
  counter.push(bytes);
  return counter.counts();
}
