// Keyboard shortcuts, matched by the physical key (the event's code) so that they
// sit at the same place on every layout; Escape is matched by its name.

import { useEffect, useRef } from 'react';
import { typeAt, typedValueOf, type Caret, type TypedValue } from './late-typing';

export type ShortcutName = 'togglePlay' | 'barBack' | 'barForward' | 'toStart' | 'loop' | 'metronome' | 'lanes';

/** Physical key code → action. */
export const shortcutCodes: Readonly<Record<string, ShortcutName>> = Object.freeze({
  Space: 'togglePlay',
  ArrowLeft: 'barBack',
  ArrowRight: 'barForward',
  Home: 'toStart',
  KeyL: 'loop',
  KeyM: 'metronome',
  KeyN: 'lanes',
});

export type ShortcutActions = Record<ShortcutName, () => void>;

/** When the shortcuts stand aside entirely. */
export interface ShortcutGate {
  hasSong: boolean;
  openDialogOpen: boolean;
  libraryOpen: boolean;
}

/** Inputs of any type (text, number, range, checkbox) and selects keep their keys. */
export function isFormField(target: EventTarget | null): boolean {
  if (typeof Element === 'undefined' || !(target instanceof Element)) return false;
  const tag = target.tagName;
  return tag === 'INPUT' || tag === 'SELECT';
}

/** The action a key-down event asks for, or none. */
export function shortcutFor(
  event: Pick<KeyboardEvent, 'code' | 'target'>,
  gate: ShortcutGate,
): ShortcutName | null {
  if (!gate.hasSong || gate.openDialogOpen || gate.libraryOpen) return null;
  if (isFormField(event.target)) return null;
  return Object.hasOwn(shortcutCodes, event.code) ? shortcutCodes[event.code] : null;
}

/**
 * Keys typed into a field and handled only after a pointer press took the field away
 * (the settings panel closed while letters were still queued) belong to the field, not
 * to the shortcuts: a text field is given them where its caret was. A key event's time is
 * when the key went down, so those keys are the ones older than the press.
 */
export class FieldKeys {
  private leftAt = -Infinity;
  private left: { value: TypedValue; caret: Caret } | null = null;

  /** A pointer went down at `time`, with `field` holding the focus (none when no field had it). */
  pressed(time: number, field: Element | null): void {
    if (!isFormField(field) || time <= this.leftAt) return;
    this.leftAt = time;
    const value = typedValueOf(field);
    const input = field as HTMLInputElement;
    const end = value?.get().length ?? 0;
    this.left = value ? { value, caret: [input.selectionStart ?? end, input.selectionEnd ?? end] } : null;
  }

  /** Whether a key that went down at `time` was typed into a field that has lost the focus since. */
  typedIntoField(time: number): boolean {
    return time < this.leftAt;
  }

  /** Gives such a key to the field it was typed into, if that field takes late letters. */
  deliver(key: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey'>): void {
    if (!this.left) return;
    const edit = typeAt(this.left.value.get(), this.left.caret, key);
    if (!edit) return;
    this.left.caret = edit.caret;
    this.left.value.set(edit.text);
  }
}

/** One key-down listener on the window for the life of the component; always runs the latest actions. */
export function useShortcuts(gate: ShortcutGate, actions: ShortcutActions): void {
  const latest = useRef({ gate, actions });
  latest.current = { gate, actions };
  useEffect(() => {
    const fieldKeys = new FieldKeys();
    const onPointer = (event: Event) => fieldKeys.pressed(event.timeStamp, document.activeElement);
    const onKey = (event: KeyboardEvent) => {
      // A field that still has the focus takes its keys itself.
      if (isFormField(event.target)) return;
      if (fieldKeys.typedIntoField(event.timeStamp)) {
        fieldKeys.deliver(event);
        return;
      }
      const name = shortcutFor(event, latest.current.gate);
      if (!name) return;
      // Held keys repeat the action with every key-down, as the keyboard repeats.
      event.preventDefault();
      latest.current.actions[name]();
    };
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('keydown', onKey);
    };
  }, []);
}

/** An Escape listener that exists only while `active` holds. */
export function useEscape(active: boolean, onEscape: () => void, preventDefault = false): void {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      if (preventDefault) event.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active, preventDefault]);
}
