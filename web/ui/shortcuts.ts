// Keyboard shortcuts, matched by the physical key (the event's code) so that they
// sit at the same place on every layout; Escape is matched by its name.

import { useEffect, useRef } from 'react';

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

/** One key-down listener on the window for the life of the component; always runs the latest actions. */
export function useShortcuts(gate: ShortcutGate, actions: ShortcutActions): void {
  const latest = useRef({ gate, actions });
  latest.current = { gate, actions };
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      const name = shortcutFor(event, latest.current.gate);
      if (!name) return;
      // Held keys repeat the action with every key-down, as the keyboard repeats.
      event.preventDefault();
      latest.current.actions[name]();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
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
