import { describe, expect, it } from 'vitest';
import { caretOf, typeAt, type Caret, type LateKey } from './late-typing';

const plain = { ctrlKey: false, metaKey: false, altKey: false, shiftKey: false };
const shift = { ...plain, shiftKey: true };
const ctrl = { ...plain, ctrlKey: true };

describe('a late key typed at the caret', () => {
  it.each<[string, string, Caret, string, Partial<LateKey>, string | null, Caret | null]>([
    ['a letter at the end', 'my-acc', [6, 6], 'o', plain, 'my-acco', [7, 7]],
    ['a letter in the middle', 'ac', [1, 1], 'b', plain, 'abc', [2, 2]],
    ['over a selection', 'abcd', [1, 3], 'x', plain, 'axd', [2, 2]],
    ['over a selection made backwards', 'abcd', [3, 1], 'x', plain, 'axd', [2, 2]],
    ['a capital with Shift', 'a', [1, 1], 'B', shift, 'aB', [2, 2]],
    ['a letter outside the 16-bit range', 'a', [1, 1], '𝄞', plain, 'a𝄞', [3, 3]],
    ['Backspace', 'abc', [3, 3], 'Backspace', plain, 'ab', [2, 2]],
    ['Backspace at the start', 'abc', [0, 0], 'Backspace', plain, 'abc', [0, 0]],
    ['Backspace over a selection', 'abcd', [1, 3], 'Backspace', plain, 'ad', [1, 1]],
    ['Backspace after a character outside the 16-bit range', 'a𝄞', [3, 3], 'Backspace', plain, 'a', [1, 1]],
    ['Delete', 'abc', [1, 1], 'Delete', plain, 'ac', [1, 1]],
    ['Delete at the end', 'abc', [3, 3], 'Delete', plain, 'abc', [3, 3]],
    ['Delete over a selection', 'abcd', [1, 3], 'Delete', plain, 'ad', [1, 1]],
    ['Delete before a character outside the 16-bit range', 'a𝄞b', [1, 1], 'Delete', plain, 'ab', [1, 1]],
    ['Delete before a character outside the 16-bit range at the end', 'a𝄞', [1, 1], 'Delete', plain, 'a', [1, 1]],
    ['Delete before two of them', '𝄞𝄢', [0, 0], 'Delete', plain, '𝄢', [0, 0]],
    ['Backspace after one at the start', '𝄞a', [2, 2], 'Backspace', plain, 'a', [0, 0]],
    ['ArrowLeft', 'abc', [2, 2], 'ArrowLeft', plain, 'abc', [1, 1]],
    ['ArrowLeft over a character outside the 16-bit range', 'a𝄞', [3, 3], 'ArrowLeft', plain, 'a𝄞', [1, 1]],
    ['ArrowLeft at the start', 'abc', [0, 0], 'ArrowLeft', plain, 'abc', [0, 0]],
    ['ArrowLeft on a selection goes to its start', 'abcd', [1, 3], 'ArrowLeft', plain, 'abcd', [1, 1]],
    ['ArrowRight', 'abc', [1, 1], 'ArrowRight', plain, 'abc', [2, 2]],
    ['ArrowRight on a selection goes to its end', 'abcd', [1, 3], 'ArrowRight', plain, 'abcd', [3, 3]],
    ['ArrowRight over a character outside the 16-bit range', 'a𝄞b', [1, 1], 'ArrowRight', plain, 'a𝄞b', [3, 3]],
    ['ArrowRight over one at the end', 'a𝄞', [1, 1], 'ArrowRight', plain, 'a𝄞', [3, 3]],
    ['ArrowRight at the end', 'a𝄞', [3, 3], 'ArrowRight', plain, 'a𝄞', [3, 3]],
    ['Shift+ArrowRight selects one outside the 16-bit range', 'a𝄞b', [1, 1], 'ArrowRight', shift, 'a𝄞b', [1, 3]],
    ['Shift+ArrowLeft selects one outside the 16-bit range', 'a𝄞b', [3, 3], 'ArrowLeft', shift, 'a𝄞b', [3, 1]],
    ['Home', 'abc', [2, 2], 'Home', plain, 'abc', [0, 0]],
    ['End', 'abc', [1, 1], 'End', plain, 'abc', [3, 3]],
    ['Shift+ArrowLeft selects back from the caret', 'abcd', [3, 3], 'ArrowLeft', shift, 'abcd', [3, 2]],
    ['Shift+Home selects to the start', 'abcd', [3, 3], 'Home', shift, 'abcd', [3, 0]],
    ['Shift+End selects to the end', 'abcd', [1, 1], 'End', shift, 'abcd', [1, 4]],
    ['select-all', 'abcd', [2, 2], 'a', ctrl, 'abcd', [0, 4]],
    ['a caret past a text made shorter meanwhile', 'ab', [9, 9], 'c', plain, 'abc', [3, 3]],
    ['a key that types nothing', 'ab', [2, 2], 'Shift', plain, null, null],
    ['Enter', 'ab', [2, 2], 'Enter', plain, null, null],
    ['paste', 'ab', [2, 2], 'v', ctrl, null, null],
    ['a key of a composition', 'ab', [2, 2], 'Process', { ...plain, isComposing: true }, null, null],
    ['a letter typed in a composition', 'ab', [2, 2], 'a', { ...plain, isComposing: true }, null, null],
    ['with Alt held', 'ab', [2, 2], 'a', { ...plain, altKey: true }, null, null],
    ['with Meta held', 'ab', [2, 2], 'b', { ...plain, metaKey: true }, null, null],
  ])('%s', (_name, text, caret, key, modifiers, want, wantCaret) => {
    const edit = typeAt(text, caret, { ...plain, ...modifiers, key });
    expect(edit?.text ?? null).toBe(want);
    expect(edit?.caret ?? null).toEqual(wantCaret);
  });

  it.each<[string, 'forward' | 'backward' | 'none', Caret]>([
    ['forward', 'forward', [1, 3]],
    ['backward', 'backward', [3, 1]],
    ['without a direction', 'none', [1, 3]],
  ])('the caret of a selection made %s', (_name, selectionDirection, caret) => {
    expect(caretOf({ selectionStart: 1, selectionEnd: 3, selectionDirection }, 5)).toEqual(caret);
  });
});
