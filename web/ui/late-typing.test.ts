import { describe, expect, it } from 'vitest';
import { typeAt, type Caret } from './late-typing';

const plain = { ctrlKey: false, metaKey: false, altKey: false };

describe('a late key typed at the caret', () => {
  it.each<[string, string, Caret, string, string | null, Caret | null]>([
    ['a letter at the end', 'my-acc', [6, 6], 'o', 'my-acco', [7, 7]],
    ['a letter in the middle', 'ac', [1, 1], 'b', 'abc', [2, 2]],
    ['over a selection', 'abcd', [1, 3], 'x', 'axd', [2, 2]],
    ['a letter outside the 16-bit range', 'a', [1, 1], '𝄞', 'a𝄞', [3, 3]],
    ['Backspace', 'abc', [3, 3], 'Backspace', 'ab', [2, 2]],
    ['Backspace at the start', 'abc', [0, 0], 'Backspace', 'abc', [0, 0]],
    ['Backspace over a selection', 'abcd', [1, 3], 'Backspace', 'ad', [1, 1]],
    ['a caret past a text made shorter meanwhile', 'ab', [9, 9], 'c', 'abc', [3, 3]],
    ['a key that types nothing', 'ab', [2, 2], 'Shift', null, null],
    ['Enter', 'ab', [2, 2], 'Enter', null, null],
  ])('%s', (_name, text, caret, key, want, wantCaret) => {
    const edit = typeAt(text, caret, { key, ...plain });
    expect(edit?.text ?? null).toBe(want);
    expect(edit?.caret ?? null).toEqual(wantCaret);
  });

  it.each(['ctrlKey', 'metaKey', 'altKey'] as const)('with %s held it types nothing', (modifier) => {
    expect(typeAt('ab', [2, 2], { key: 'a', ...plain, [modifier]: true })).toBeNull();
  });
});
