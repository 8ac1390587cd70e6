import { strFromU8 } from 'fflate';

/** An entry's text: UTF-8 (bad sequences as U+FFFD), without a leading byte-order mark. */
export function entryText(bytes: Uint8Array): string {
  const text = strFromU8(bytes);
  // The decoder itself drops one mark; a second one is dropped here.
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

const isJsonSpace = (b: number) => b === 0x20 || b === 0x0a || b === 0x0d || b === 0x09;
const markAt = (b: Uint8Array, at: number) => b[at] === 0xef && b[at + 1] === 0xbb && b[at + 2] === 0xbf;

/**
 * A JSON list parsed item by item; undefined when the text is no such list (an
 * empty list too), found at the first item that fails: nothing after it is
 * parsed.
 *
 * V8 puts a string of more than 128 KiB in its large-object space, which costs
 * more than decoding and parsing it (a list of arrangements with Ukrainian
 * names, two bytes a character, gets there at 64 K characters). The items stay
 * below that. Brackets and commas put back around valid items make valid JSON
 * with the same value, so the result equals parsing the whole text whenever
 * it is given; any doubt gives undefined. Structure in UTF-8 lies only in
 * bytes below 0x80 and the decoder restarts at each such byte, so the items
 * are found in the bytes and decoded one by one to the same text.
 */
export function parseListItems(
  bytes: Uint8Array,
  /**
   * Must throw where JSON.parse throws; gives what JSON.parse gives, or what
   * the caller makes of it (each item is then done with before the next is
   * parsed), or throws to stop the list there.
   */
  parseItem: (text: string) => unknown = JSON.parse,
): { values: unknown[] } | undefined {
  const n = bytes.length;
  let i = 0;
  if (markAt(bytes, i)) i += 3;
  if (markAt(bytes, i)) i += 3;
  while (i < n && isJsonSpace(bytes[i])) i++;
  if (bytes[i] !== 0x5b) return undefined;
  const values: unknown[] = [];
  const item = (start: number, end: number): boolean => {
    // The decoder would drop a mark that the whole-text parse refuses.
    if (markAt(bytes, start)) return false;
    try {
      values.push(parseItem(strFromU8(bytes.subarray(start, end))));
      return true;
    } catch {
      return false; // an empty list lands here too
    }
  };
  let start = i + 1;
  let depth = 0;
  let inString = false;
  for (; i < n; i++) {
    const c = bytes[i];
    if (inString) {
      if (c === 0x5c) i++;
      else if (c === 0x22) inString = false;
    } else if (c === 0x22) {
      inString = true;
    } else if (c === 0x5b || c === 0x7b) {
      depth++;
    } else if (c === 0x5d || c === 0x7d) {
      if (--depth === 0) break;
    } else if (c === 0x2c && depth === 1) {
      if (!item(start, i)) return undefined;
      start = i + 1;
    }
  }
  if (i >= n || bytes[i] !== 0x5d) return undefined;
  for (let k = i + 1; k < n; k++) if (!isJsonSpace(bytes[k])) return undefined;
  if (!item(start, i)) return undefined;
  return { values };
}
