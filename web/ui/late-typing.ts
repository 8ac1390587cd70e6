// Keys typed into a text field but handled only after a pointer press took the field
// away (the press moved the focus while keys were still queued behind it) still belong
// to that field: it is told them, as if they had arrived in time. On a busy machine the
// web view hands keys to the page one at a time, each after the page has drawn, while a
// press goes ahead of them, so such keys come late however little the page does per key.
import { useCallback } from 'react';

/** A text field's value, read and written where it lives (a store, a cell). */
export interface TypedValue {
  get(): string;
  set(value: string): void;
}

/** The field's selection as [anchor, focus]: where it began and where the caret is; equal for a bare caret. */
export type Caret = readonly [number, number];

/** What a late key is checked for. */
export type LateKey = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'> & { isComposing?: boolean };

const fields = new WeakMap<Element, TypedValue>();

/** The ref for a text field whose late letters go to `value`. */
export function useLateTyping(get: () => string, set: (value: string) => void): (element: HTMLInputElement | null) => void {
  return useCallback((element: HTMLInputElement | null) => {
    if (element) fields.set(element, { get, set });
  }, [get, set]);
}

/** The field's value behind an element, if it takes late letters. */
export function typedValueOf(element: Element | null): TypedValue | null {
  return (element && fields.get(element)) ?? null;
}

/** The caret of an input as [anchor, focus], from its selection and its direction. */
export function caretOf(input: Pick<HTMLInputElement, 'selectionStart' | 'selectionEnd' | 'selectionDirection'>, length: number): Caret {
  const start = input.selectionStart ?? length;
  const end = input.selectionEnd ?? length;
  return input.selectionDirection === 'backward' ? [end, start] : [start, end];
}

const isLow = (c: number) => c >= 0xdc00 && c <= 0xdfff;
const isHigh = (c: number) => c >= 0xd800 && c <= 0xdbff;
// One character back or on, a surrogate pair counted as one.
const back = (t: string, i: number) => (i > 1 && isLow(t.charCodeAt(i - 1)) && isHigh(t.charCodeAt(i - 2)) ? i - 2 : Math.max(0, i - 1));
const on = (t: string, i: number) => (i < t.length - 1 && isHigh(t.charCodeAt(i)) && isLow(t.charCodeAt(i + 1)) ? i + 2 : Math.min(t.length, i + 1));

/**
 * A late key's edit of a text at its caret, as the field would make it: a character, Backspace,
 * Delete, the arrows, Home and End (with Shift they select), select-all. None for every other
 * key (paste, composition, Enter, Tab, other shortcuts of the field): those are left alone.
 */
export function typeAt(text: string, caret: Caret, key: LateKey): { text: string; caret: Caret } | null {
  if (key.isComposing || key.altKey) return null;
  const anchor = Math.min(caret[0], text.length);
  const focus = Math.min(caret[1], text.length);
  const [start, end] = anchor <= focus ? [anchor, focus] : [focus, anchor];
  const collapsed = start === end;
  const edit = (from: number, to: number, put = '') => {
    const at = from + put.length;
    return { text: text.slice(0, from) + put + text.slice(to), caret: [at, at] as Caret };
  };
  const moveTo = (to: number, collapsedTo: number) =>
    ({ text, caret: (key.shiftKey ? [anchor, to] : collapsed ? [to, to] : [collapsedTo, collapsedTo]) as Caret });
  if (key.ctrlKey || key.metaKey) return key.key === 'a' || key.key === 'A' ? { text, caret: [0, text.length] } : null;
  switch (key.key) {
    case 'Backspace':
      return collapsed ? edit(back(text, start), end) : edit(start, end);
    case 'Delete':
      return collapsed ? edit(start, on(text, end)) : edit(start, end);
    case 'ArrowLeft':
      return moveTo(back(text, focus), start);
    case 'ArrowRight':
      return moveTo(on(text, focus), end);
    case 'Home':
    case 'ArrowUp':
      return moveTo(0, 0);
    case 'End':
    case 'ArrowDown':
      return moveTo(text.length, text.length);
  }
  // One character, a surrogate pair included; names such as "Shift" or "Enter" type nothing.
  if ([...key.key].length !== 1) return null;
  return edit(start, end, key.key);
}
