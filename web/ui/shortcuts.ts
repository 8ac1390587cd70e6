// Keyboard shortcuts, matched by the physical key (the event's code) so that they
// sit at the same place on every layout; Escape is matched by its name.

import { useEffect, useRef } from 'react';
import { caretOf, typeAt, typedValueOf, type Caret, type LateKey, type TypedValue } from './late-typing';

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
 * Keys typed into a field and handled only after a pointer press took the field away (the
 * settings panel closed, another field clicked, while letters were still queued) belong to
 * the field, not to the shortcuts nor to the field clicked since: a text field is given them
 * where its caret was. A key event's time is when the key went down, so those keys are the
 * ones older than the press.
 */
export class FieldKeys {
  private leftAt = -Infinity;
  private field: Element | null = null;
  private left: { value: TypedValue; caret: Caret } | null = null;

  /** A pointer went down at `time`, with `field` holding the focus (none when no field had it). */
  pressed(time: number, field: Element | null): void {
    if (!isFormField(field) || time <= this.leftAt) return;
    this.leftAt = time;
    this.field = field;
    const value = typedValueOf(field);
    this.left = value ? { value, caret: caretOf(field as HTMLInputElement, value.get().length) } : null;
  }

  /** Whether a key that went down at `time`, now aimed at `target`, was typed into a field that has lost the focus since. */
  typedIntoField(time: number, target: EventTarget | null = null): boolean {
    return time < this.leftAt && target !== this.field;
  }

  /** Gives such a key to the field it was typed into, if that field takes late letters and the key edits it. */
  deliver(key: LateKey): void {
    if (!this.left) return;
    const edit = typeAt(this.left.value.get(), this.left.caret, key);
    if (!edit) return;
    this.left.caret = edit.caret;
    if (edit.text !== this.left.value.get()) this.left.value.set(edit.text);
  }
}

/** One key-down listener on the window for the life of the component; always runs the latest actions. */
export function useShortcuts(gate: ShortcutGate, actions: ShortcutActions): void {
  const latest = useRef({ gate, actions });
  latest.current = { gate, actions };
  useEffect(() => {
    const fieldKeys = new FieldKeys();
    const onPointer = (event: Event) => fieldKeys.pressed(event.timeStamp, document.activeElement);
    // Before anything else sees it: a late key edits its own field or nothing, never the
    // field that has the focus now, and never acts as a shortcut.
    const onLateKey = (event: KeyboardEvent) => {
      if (!fieldKeys.typedIntoField(event.timeStamp, event.target)) return;
      event.preventDefault();
      event.stopPropagation();
      fieldKeys.deliver(event);
    };
    const onKey = (event: KeyboardEvent) => {
      // A field that has the focus takes its keys itself.
      if (isFormField(event.target)) return;
      const name = shortcutFor(event, latest.current.gate);
      if (!name) return;
      // Held keys repeat the action with every key-down, as the keyboard repeats.
      event.preventDefault();
      latest.current.actions[name]();
    };
    window.addEventListener('pointerdown', onPointer, true);
    window.addEventListener('keydown', onLateKey, true);
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('pointerdown', onPointer, true);
      window.removeEventListener('keydown', onLateKey, true);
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
