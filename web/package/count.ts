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
  }

  push(bytes: Uint8Array): void {
    const { maxTextLength, maxDepth } = this.bounds;
    const kinds = this.kinds;
    for (let i = 0; i < bytes.length; i++) {
      const c = bytes[i];
      if (this.inText) {
        if (this.hexLeft > 0) {
          this.hexLeft--;
          continue;
        }
        if (this.escaped) {
          this.escaped = false;
          if (c === 0x75) this.hexLeft = 4;
          this.textLength++;
        } else if (c === 0x5c) {
          this.escaped = true;
          continue;
        } else if (c === 0x22) {
          this.inText = false;
          if (this.textLength > this.longest) this.longest = this.textLength;
          continue;
        } else if ((c & 0xc0) !== 0x80) {
          // A lead byte or an ASCII one starts a character; a four-byte one takes two units.
          this.textLength += c >= 0xf0 && c <= 0xf4 ? 2 : 1;
        } else {
          continue;
        }
        if (this.textLength > maxTextLength) throw new PackageTooLarge(`a text of more than ${maxTextLength} characters`);
        continue;
      }
      switch (c) {
        case 0x22:
          if (this.next !== key) this.count();
          this.inText = true;
          this.textLength = 0;
          this.next = none;
          break;
        case 0x5b:
        case 0x7b:
          this.count();
          if (++this.depth > maxDepth) throw new PackageTooLarge(`lists or objects nested more than ${maxDepth} deep`);
          if (this.depth > this.deepest) this.deepest = this.depth;
          kinds[this.depth] = c === 0x5b ? list : object;
          this.next = c === 0x5b ? value : key;
          break;
        case 0x5d:
        case 0x7d:
          if (this.depth > 0) this.depth--;
          this.next = none;
          break;
        case 0x2c:
          this.next = kinds[this.depth] === object ? key : value;
          break;
        case 0x3a:
          this.next = value;
          break;
        case 0x20:
        case 0x0a:
        case 0x0d:
        case 0x09:
          break;
        default:
          // The first byte of a number or literal; bytes above ASCII (a byte-order mark) start nothing.
          if (c < 0x80 && this.next !== none) {
            this.count();
            this.next = none;
          }
      }
    }
  }

  private count(): void {
    const { items, maxValues } = this.bounds;
    if (items !== undefined) {
      if (this.depth === 1 && this.kinds[1] === list) {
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
