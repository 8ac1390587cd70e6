// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { SETTINGS_STORAGE_KEY, captionTextLimit } from './settings';
import { SettingsStore, typedFields, useSetting, useSettings } from './settings-store';

beforeEach(() => localStorage.clear());
const stored = () => JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? '{}');

describe('the settings store', () => {
  it('renders the App again for a change it shows, not for a typed text, which is stored at once all the same', () => {
    let renders = 0;
    const { result } = renderHook(() => {
      renders++;
      return useSettings(typedFields);
    });
    const { store } = result.current;
    const site = renderHook(() => useSetting(store, 'siteName'));
    const before = renders;
    act(() => store.update({ siteName: 'my-accordion.example' }));
    expect(renders).toBe(before);
    expect(site.result.current).toBe('my-accordion.example');
    expect(stored().siteName).toBe('my-accordion.example');
    act(() => store.update({ labels: 'finger' }));
    expect(renders).toBe(before + 1);
    // What the App reads is the whole record as it is now.
    expect(result.current.settings).toMatchObject({ labels: 'finger', siteName: 'my-accordion.example' });
  });

  it.each([
    ['a field to its own value', { labels: 'note' as const }, 0],
    ['nothing', {}, 0],
    ['a field to another value', { labels: 'none' as const }, 1],
  ])('setting %s tells %i listeners', (_name, partial, told) => {
    const store = new SettingsStore();
    let calls = 0;
    store.subscribe(() => calls++);
    store.update(partial);
    expect(calls).toBe(told);
  });

  it('keeps the site name within its bound', () => {
    const store = new SettingsStore();
    store.update({ siteName: 's'.repeat(captionTextLimit + 50) });
    expect(store.get().siteName).toHaveLength(captionTextLimit);
  });
});
