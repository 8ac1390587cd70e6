import { describe, expect, it } from 'vitest';
import { strToU8 } from 'fflate';
import { entryText, parseListItems } from './json';
import { seededRandom } from '../testing/random';

const bom = [0xef, 0xbb, 0xbf];
const bytesOf = (...parts: (string | number[])[]) =>
  new Uint8Array(parts.flatMap((p) => (typeof p === 'string' ? [...strToU8(p)] : p)));

/** What parsing the whole text gives: the value, or "fails". */
function whole(bytes: Uint8Array): unknown {
  try {
    return { value: JSON.parse(entryText(bytes)) };
  } catch {
    return 'fails';
  }
}

/** Item by item must agree with the whole text whenever it answers. */
function expectAgrees(bytes: Uint8Array): boolean {
  const items = parseListItems(bytes);
  if (items === undefined) return false;
  expect(whole(bytes)).toEqual({ value: items.values });
  return true;
}

describe('parseListItems', () => {
  it.each([
    ['two items', bytesOf('[{"a":[1,2]},"x"]'), [{ a: [1, 2] }, 'x']],
    ['blanks everywhere', bytesOf(' \r\n\t[ 1 ,\n2\t]\r\n '), [1, 2]],
    ['brackets, commas and quotes in texts', bytesOf('["a,]\\"[}", {"k,": "\\\\"}, "\\\\\\""]'), ['a,]"[}', { 'k,': '\\' }, '\\"']],
    ['two leading marks', bytesOf(bom, bom, '[1]'), [1]],
    ['Cyrillic and an astral character', bytesOf('["Готова","𝄞",{"Ї":1}]'), ['Готова', '𝄞', { Ї: 1 }]],
    // a lead byte cut off by the closing quote, and a lone continuation byte
    ['bad UTF-8 in texts', bytesOf('["a', [0xd0], '","', [0x80], '"]'), ['a\ufffd', '\ufffd']],
  ])('%s', (_w, bytes, values) => {
    expect(parseListItems(bytes)?.values).toEqual(values);
    expect(expectAgrees(bytes)).toBe(true);
  });

  it.each([
    ['an object', bytesOf('{"a":1}'), { value: { a: 1 } }],
    ['an empty list', bytesOf('[]'), { value: [] }],
    ['a blank list', bytesOf('[ ]'), { value: [] }],
    ['a trailing comma', bytesOf('[1,]'), 'fails'],
    ['a leading comma', bytesOf('[,1]'), 'fails'],
    ['items without a comma', bytesOf('[1 2]'), 'fails'],
    ['a list closed by a brace', bytesOf('[1}'), 'fails'],
    ['text after the list', bytesOf('[1] x'), 'fails'],
    ['a second close', bytesOf('[1]]'), 'fails'],
    ['an unclosed list', bytesOf('[1, [2]'), 'fails'],
    ['an unclosed text', bytesOf('["a]'), 'fails'],
    ['bad UTF-8 between items', bytesOf('["a",', [0x80], '1]'), 'fails'],
  ])('gives no items for %s, which the whole text gives as shown', (_w, bytes, result) => {
    expect(parseListItems(bytes)).toBeUndefined();
    expect(whole(bytes)).toEqual(result);
  });

  it.each([
    ['an item that is not JSON', '[1,2 2,3,4]'],
    ['an item the caller refuses', '[1,"no",3,4]'],
  ])('stops at %s: nothing after it is parsed', (_w, text) => {
    const seen: string[] = [];
    const items = parseListItems(bytesOf(text), (t) => {
      seen.push(t);
      const v: unknown = JSON.parse(t);
      if (v === 'no') throw new Error('refused');
      return v;
    });
    expect(items).toBeUndefined();
    expect(seen).toHaveLength(2);
  });

  it.each([
    ['after the bracket', bytesOf('[', bom, '1]')],
    ['after a comma', bytesOf('[1,', bom, '2]')],
    ['as a third leading mark', bytesOf(bom, bom, bom, '[1]')],
    ['after a leading blank', bytesOf(' ', bom, '[1]')],
  ])('a byte-order mark %s fails as the whole text does', (_w, bytes) => {
    expect(whole(bytes)).toBe('fails');
    expect(parseListItems(bytes)).toBeUndefined();
  });

  it('agrees with the whole text on random lists and damaged copies', () => {
    const random = seededRandom(4);
    const pick = <T>(xs: readonly T[]) => xs[Math.floor(random() * xs.length)];
    const pieces = ['a', ',', ']', '[', '{', '}', '"', '\\"', '\\\\', 'Ж', '𝄞', '\ufeff', ' '];
    const value = (depth: number): unknown => {
      const r = random();
      if (depth > 3 || r < 0.3) return Array.from({ length: Math.floor(random() * 4) }, () => pick(pieces)).join('');
      if (r < 0.45) return Math.floor(random() * 2000) - 1000;
      if (r < 0.5) return pick([null, true, false, -0, 1.5e300]);
      if (r < 0.75) return Array.from({ length: Math.floor(random() * 4) }, () => value(depth + 1));
      return Object.fromEntries(Array.from({ length: Math.floor(random() * 4) }, () => [pick(pieces), value(depth + 1)]));
    };
    const blank = () => pick(['', '', ' ', '\n', '\t', '\r\n']);
    const alphabet = [0x5b, 0x5d, 0x7b, 0x7d, 0x2c, 0x22, 0x5c, 0x20, 0x31, 0x61, 0xef, 0xbb, 0xbf, 0xd0, 0x96, 0x80, 0xff];
    let answered = 0;
    for (let n = 0; n < 3000; n++) {
      const list = Array.from({ length: 1 + Math.floor(random() * 4) }, () => value(0));
      const text = `${blank()}[${list.map((v) => blank() + JSON.stringify(v) + blank()).join(',')}]${blank()}`;
      const clean = bytesOf(random() < 0.2 ? bom : [], text);
      if (n % 3 === 0) {
        expect(expectAgrees(clean)).toBe(true);
        continue;
      }
      const bytes = [...clean];
      for (let k = 1 + Math.floor(random() * 3); k > 0; k--) {
        const at = Math.floor(random() * (bytes.length + 1));
        const r = random();
        if (r < 0.4) bytes[at] = pick(alphabet);
        else if (r < 0.7) bytes.splice(at, 0, pick(alphabet));
        else if (r < 0.9) bytes.splice(at, 1);
        else bytes.length = at;
      }
      if (expectAgrees(new Uint8Array(bytes))) answered++;
    }
    // Some damage (a blank, a letter inside a text) leaves valid lists.
    expect(answered).toBeGreaterThan(100);
  });
});
