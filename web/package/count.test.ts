import { describe, expect, it } from 'vitest';
import { strToU8 } from 'fflate';
import { countJson, JsonCounter, type CountBounds, type JsonCounts } from './count';
import { PackageTooLarge } from './bounds';
import { seededRandom } from '../testing/random';

const loose: CountBounds = { maxValues: 1e9, maxDepth: 1000, maxTextLength: 1e9, maxEntries: 1e9, maxMembers: 1e9 };
const counts = (text: string | Uint8Array, bounds: CountBounds = loose) => countJson(typeof text === 'string' ? strToU8(text) : text, bounds);

/** What JSON.parse builds, counted the same way. */
function reference(value: unknown, depth = 0): JsonCounts {
  if (typeof value === 'string') return { values: 1, depth, longestText: value.length };
  if (value === null || typeof value !== 'object') return { values: 1, depth, longestText: 0 };
  const out = { values: 1, depth: depth + 1, longestText: 0 };
  for (const [k, v] of Object.entries(value)) {
    const inner = reference(v, depth + 1);
    out.values += inner.values;
    out.depth = Math.max(out.depth, inner.depth);
    out.longestText = Math.max(out.longestText, inner.longestText, Array.isArray(value) ? 0 : k.length);
  }
  return out;
}

const refused = (text: string, bounds: CountBounds) => () => counts(text, bounds);

describe('countJson', () => {
  it.each([
    ['a number', '-1.5e3', { values: 1, depth: 0, longestText: 0 }],
    ['literals in a list', '[true,false,null]', { values: 4, depth: 1, longestText: 0 }],
    ['empty containers', '[{},[],""]', { values: 4, depth: 2, longestText: 0 }],
    ['keys, which are no values but are texts', '{"a long key":1,"b":{"c":[2]}}', { values: 5, depth: 3, longestText: 10 }],
    ['structure inside texts', '["[{,:}]\\"", {"k": "\\\\"}]', { values: 4, depth: 2, longestText: 7 }],
    ['escapes as one character each', '"\\u00e9\\n\\uD834\\uDD1E"', { values: 1, depth: 0, longestText: 4 }],
    ['Cyrillic and an astral character in UTF-16 units', '["Готова","𝄞"]', { values: 3, depth: 1, longestText: 6 }],
    ['blanks everywhere', ' \r\n\t{ "a" :\n[ 1 , 2 ]\t}\r\n ', { values: 4, depth: 2, longestText: 1 }],
  ])('%s', (_w, text, expected) => {
    expect(counts(text)).toEqual(expected);
    expect(reference(JSON.parse(text))).toEqual(expected);
  });

  it('skips byte-order marks', () => {
    expect(counts(new Uint8Array([0xef, 0xbb, 0xbf, ...strToU8('[1]')]))).toEqual({ values: 2, depth: 1, longestText: 0 });
  });

  const at = (b: Partial<CountBounds>): CountBounds => ({ ...loose, ...b });
  it.each([
    ['values', '[1,[2,{"a":3}]]', at({ maxValues: 6 }), at({ maxValues: 5 }), /more than 5 values/],
    ['nesting', '[[{"a":[]}]]', at({ maxDepth: 4 }), at({ maxDepth: 3 }), /nested more than 3 deep/],
    ['a text', '["abcd"]', at({ maxTextLength: 4 }), at({ maxTextLength: 3 }), /text of more than 3/],
    ['a key', '{"abcd":1}', at({ maxTextLength: 4 }), at({ maxTextLength: 3 }), /text of more than 3/],
    ['astral characters as two units', '"𝄞𝄞"', at({ maxTextLength: 4 }), at({ maxTextLength: 3 }), /text of more than 3/],
    ['items of a list', '[1,2,3]', at({ items: { max: 3, maxValues: 1 } }), at({ items: { max: 2, maxValues: 1 } }), /list of more than 2 items/],
    ['values of each item', '[[1,2],[3,4]]', at({ items: { max: 2, maxValues: 3 } }), at({ items: { max: 2, maxValues: 2 } }), /item of more than 2 values/],
    ['a text meant as a list that is not one', '{"a":[1,2]}', at({ items: { max: 2, maxValues: 4 } }), at({ items: { max: 2, maxValues: 3 } }), /item of more than 3 values/],
    // A list's entries are no members, nor the other way round; each list's entries and each
    // object's members are its own, not its parent's or a sibling's.
    ['entries of a list', '[1,{"a":2,"b":3,"c":4}]', at({ maxEntries: 2, maxMembers: 3 }), at({ maxEntries: 1, maxMembers: 3 }), /list of more than 1 entries/],
    ['entries of each list on its own', '[[1,2],[3,[4,5]],6]', at({ maxEntries: 3 }), at({ maxEntries: 2 }), /list of more than 2 entries/],
    ['members of an object', '{"a":1,"b":[2,3,4]}', at({ maxMembers: 2, maxEntries: 3 }), at({ maxMembers: 1, maxEntries: 3 }), /object of more than 1 members/],
    ['members of each object on its own', '[{"a":1,"b":2},{"c":{"d":1,"e":2},"f":3}]', at({ maxMembers: 2 }), at({ maxMembers: 1 }), /object of more than 1 members/],
    ['members fed after a nested object closed', '{"a":{"b":{}},"c":1,"d":2}', at({ maxMembers: 3 }), at({ maxMembers: 2 }), /object of more than 2 members/],
    // Items each well within their bound, and the list itself, add up.
    ['values of all items together', '[[1,2],[3,4],[5,6]]', at({ maxValues: 10, items: { max: 3, maxValues: 3 } }), at({ maxValues: 9, items: { max: 3, maxValues: 3 } }), /^more than 9 values/],
  ])('%s at the bound pass, one past it is refused', (_w, text, fits, past, message) => {
    expect(() => counts(text, fits)).not.toThrow();
    expect(refused(text, past)).toThrow(PackageTooLarge);
    expect(refused(text, past)).toThrow(message);
  });

  it('agrees with what JSON.parse builds on random values, in any chunks', () => {
    const random = seededRandom(11);
    const pick = <T>(xs: readonly T[]) => xs[Math.floor(random() * xs.length)];
    const pieces = ['a', ',', ']', '[', '{', '}', ':', '"', '\\', '\\u0041', 'Ж', '𝄞', '\n', ' ', '\u2028'];
    const value = (depth: number): unknown => {
      const r = random();
      if (depth > 4 || r < 0.3) return Array.from({ length: Math.floor(random() * 5) }, () => pick(pieces)).join('');
      if (r < 0.45) return Math.floor(random() * 2e6) - 1e6;
      if (r < 0.5) return pick([null, true, false, -0, 1.5e300, 0.25]);
      if (r < 0.75) return Array.from({ length: Math.floor(random() * 4) }, () => value(depth + 1));
      return Object.fromEntries(Array.from({ length: Math.floor(random() * 4) }, () => [pick(pieces) + pick(pieces), value(depth + 1)]));
    };
    for (let n = 0; n < 1500; n++) {
      const v = value(0);
      // Escaped and unescaped forms of the same value.
      const text = random() < 0.5 ? JSON.stringify(v) : JSON.stringify(v, null, 1).replace(/[^\x20-\x7e\n]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`);
      const bytes = strToU8(text);
      const expected = reference(JSON.parse(text));
      expect(countJson(bytes, loose)).toEqual(expected);
      const counter = new JsonCounter(loose);
      for (let from = 0; from < bytes.length; ) {
        const to = Math.min(bytes.length, from + 1 + Math.floor(random() * 7));
        counter.push(bytes.subarray(from, to));
        from = to;
      }
      expect(counter.counts()).toEqual(expected);
    }
  });

  it.each([1, 2, 3, 1000])('bounds a text fed in chunks of %i bytes as one fed whole', (size) => {
    const feed = (text: string) => {
      const bytes = strToU8(text);
      const counter = new JsonCounter({ ...loose, maxTextLength: 8 });
      for (let from = 0; from < bytes.length; from += size) counter.push(bytes.subarray(from, from + size));
      return counter.counts();
    };
    // Plain ASCII, Cyrillic, an escape and an astral character: eight units each.
    expect(feed('["abcdefgh","abЖ\\\\e𝄞f"]')).toEqual({ values: 3, depth: 1, longestText: 8 });
    for (const past of ['["abcdefghi"]', '["abcdefghЖ"]', '["abcdefg\\\\n"]', '["abcdefg𝄞"]']) expect(() => feed(past)).toThrow(/text of more than 8/);
  });

  it('stops in the first chunk that passes a bound', () => {
    // As the hostile files do: millions of empty objects, fed as they are inflated.
    const chunk = strToU8(`[${'{},'.repeat(100_000)}`);
    const counter = new JsonCounter({ maxValues: 10_000, maxDepth: 64, maxTextLength: 1000, maxEntries: 1e6, maxMembers: 1000 });
    expect(() => counter.push(chunk)).toThrow(/more than 10000 values/);
    expect(counter.counts().values).toBe(10_000);
  });
});
