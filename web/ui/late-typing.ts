// Letters typed into a text field but handled only after a pointer press took the field
// away (the panel closed while keys were still queued behind the press) still belong to
// that field: it is told them, as if they had arrived in time.
import { useCallback } from 'react';

/** A text field's value, read and written where it lives (a store, a cell). */
export interface TypedValue {
  get(): string;
  set(value: string): void;
}

/** Where a late key goes in, as [start, end] of the field's selection. */
export type Caret = readonly [number, number];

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

/** A key's edit of a text at its caret, as typing it there would make; none for keys that do not type. */
export function typeAt(text: string, caret: Caret, key: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): { text: string; caret: Caret } | null {
  if (key.ctrlKey || key.metaKey || key.altKey) return null;
  const [start, end] = [Math.min(caret[0], text.length), Math.min(caret[1], text.length)];
  if (key.key === 'Backspace') {
    const from = start === end ? Math.max(0, start - 1) : start;
    return { text: text.slice(0, from) + text.slice(end), caret: [from, from] };
  }
  // One character, a surrogate pair included; names such as "Shift" or "Enter" type nothing.
  if ([...key.key].length !== 1) return null;
  const at = start + key.key.length;
  return { text: text.slice(0, start) + key.key + text.slice(end), caret: [at, at] };
}
