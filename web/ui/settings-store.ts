// The settings record outside React's state, so that a change renders only what shows
// it: the App subscribes to every field but the typed texts, and a text field, as its
// user types, renders only itself and the stage's caption. Every change is stored at once.
import { useCallback, useState, useSyncExternalStore } from 'react';
import { boundedCaption, loadSettings, saveSettings, type Settings, type SettingsUpdate } from './settings';

export type SettingField = keyof Settings;

/** The fields typed letter by letter in the settings panel; the App itself shows none of them. */
export const typedFields: readonly SettingField[] = ['siteName'];

interface Listener {
  notify(): void;
  /** Changes of these fields reach it; of the other fields with `except`. */
  fields: ReadonlySet<SettingField> | null;
  except: boolean;
}

export class SettingsStore {
  private record: Settings;
  private readonly listeners = new Set<Listener>();

  constructor(initial: Settings = loadSettings()) {
    this.record = initial;
    saveSettings(initial);
  }

  /** The record now; the same object until the next change. */
  readonly get = (): Settings => this.record;

  /** One level deep: records and maps in the partial replace the current ones whole. */
  readonly update: SettingsUpdate = (partial) => {
    const next: Settings = { ...this.record, ...partial };
    if (typeof partial.siteName === 'string') next.siteName = boundedCaption(partial.siteName);
    const changed = (Object.keys(partial) as SettingField[]).filter((k) => !Object.is(next[k], this.record[k]));
    if (changed.length === 0) return;
    this.record = next;
    saveSettings(next);
    for (const l of [...this.listeners]) {
      if (!l.fields || changed.some((k) => l.fields!.has(k) !== l.except)) l.notify();
    }
  };

  /** Calls `notify` after each change of the given fields (of any other field, with `except`; of any, without fields). */
  subscribe(notify: () => void, fields?: readonly SettingField[], except = false): () => void {
    const listener: Listener = { notify, fields: fields ? new Set(fields) : null, except };
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }
}

/**
 * The page's one settings store and its record, rendering again for every change except
 * those of `unshown`; the record read at each render is the latest all the same.
 */
export function useSettings(unshown: readonly SettingField[] = []): { settings: Settings; update: SettingsUpdate; store: SettingsStore } {
  const [store] = useState(() => new SettingsStore());
  // Keyed by the names, so that a list written out at each render subscribes once.
  const key = unshown.join('|');
  const subscribe = useCallback(
    (notify: () => void) => store.subscribe(notify, key ? (key.split('|') as SettingField[]) : undefined, true),
    [store, key],
  );
  const settings = useSyncExternalStore(subscribe, store.get);
  return { settings, update: store.update, store };
}

/** One field of the store; renders again only when it changes. */
export function useSetting<K extends SettingField>(store: SettingsStore, field: K): Settings[K] {
  const subscribe = useCallback((notify: () => void) => store.subscribe(notify, [field]), [store, field]);
  return useSyncExternalStore(subscribe, () => store.get()[field]);
}
