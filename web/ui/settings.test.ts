// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { SETTINGS_STORAGE_KEY, captionTextLimit, defaultSettings, loadSettings, type Settings } from './settings';
import { useSettings } from './settings-store';

const FIELDS = [
  'view', 'labels', 'octaves', 'names', 'chords', 'chordNotes', 'metronome', 'countIn', 'lanes', 'duplicates',
  'staff', 'immersive', 'immersiveDelay', 'record', 'recordFormat', 'caption', 'siteName', 'demos', 'zoomAreas',
  'hidden', 'silent',
];

function stored(): Record<string, unknown> {
  return JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? 'null');
}

function mount(text?: string) {
  if (text !== undefined) localStorage.setItem(SETTINGS_STORAGE_KEY, text);
  return renderHook(() => useSettings());
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.resetModules();
  vi.doUnmock('../platform');
});

describe('reading the stored record', () => {
  it('first start: the defaults, written at once with all 21 fields in order', () => {
    const { result } = mount();
    expect(result.current.settings).toEqual(defaultSettings);
    expect(Object.keys(stored())).toEqual(FIELDS);
    expect(stored()).toEqual(defaultSettings);
  });

  it.each<[string, string, Partial<Settings>]>([
    ['one stored field', '{"labels":"finger"}', { labels: 'finger' }],
    ['a stored zero delay', '{"immersiveDelay":0}', { immersiveDelay: 0 }],
    ['broken JSON', '{"labels":"finger"', {}],
    ['empty text', '', {}],
    ['an array', '["finger"]', {}],
    ['null', 'null', {}],
    ['a number', '42', {}],
    ['a string', '"labels"', {}],
  ])('%s', (_name, text, changed) => {
    const { result } = mount(text);
    expect(result.current.settings).toEqual({ ...defaultSettings, ...changed });
    // The write after the first read replaces whatever was there with a whole record.
    expect(Object.keys(stored())).toEqual(FIELDS);
    expect(stored()).toEqual({ ...defaultSettings, ...changed });
  });

  it.each<[string, Record<string, unknown>, Partial<Settings>]>([
    ['unknown choice', { labels: 'sideways' }, {}],
    ['choice in the wrong case', { view: 'Player' }, {}],
    ['delay as text', { immersiveDelay: '3' }, {}],
    ['delay above 10', { immersiveDelay: 11 }, {}],
    ['delay below 0', { immersiveDelay: -1 }, {}],
    ['fractional delay', { immersiveDelay: 2.5 }, {}],
    ['switch as text', { metronome: 'yes', lanes: 0 }, {}],
    ['site name as number', { siteName: 5 }, {}],
    ['hands as text', { hidden: 'R', silent: null }, {}],
    ['hands as a list', { hidden: [true, true] }, {}],
    ['zoom map as a list', { zoomAreas: [{ x: 0.5, y: 0.5, w: 0.4 }] }, {}],
    ['good values beside bad ones', { labels: 'finger', names: 42, staff: false }, { labels: 'finger', staff: false }],
  ])('a wrong value falls back to its default: %s', (_name, value, changed) => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(value));
    expect(loadSettings()).toEqual({ ...defaultSettings, ...changed });
  });

  it('an unknown field that JSON cannot write back is dropped, and saving goes on', () => {
    const deep = '['.repeat(200_000) + ']'.repeat(200_000);
    const { result } = mount(`{"future":1,"deep":{"a":${deep}},"labels":"finger"}`);
    expect(stored()).toMatchObject({ future: 1, labels: 'finger' });
    expect(stored()).not.toHaveProperty('deep');
    act(() => result.current.update({ metronome: true }));
    expect(stored()).toMatchObject({ future: 1, labels: 'finger', metronome: true });
  });

  it.each([
    ['a megabyte', 'w'.repeat(1 << 20), 'w'.repeat(captionTextLimit)],
    ['one character too many', 's'.repeat(captionTextLimit + 1), 's'.repeat(captionTextLimit)],
    ['a pair cut by the bound', `${'s'.repeat(captionTextLimit - 1)}𝄞`, 's'.repeat(captionTextLimit - 1)],
    ['the bound', 's'.repeat(captionTextLimit), 's'.repeat(captionTextLimit)],
  ])('a stored site name of %s is cut to the bound', (_name, siteName, kept) => {
    const { result } = mount(JSON.stringify({ siteName }));
    expect(result.current.settings.siteName).toBe(kept);
    expect(stored().siteName).toBe(kept);
  });

  it('a stored hand record replaces the default whole; a missing hand reads as false', () => {
    localStorage.setItem(SETTINGS_STORAGE_KEY, '{"hidden":{"R":true},"silent":{"L":true,"R":"no"}}');
    const settings = loadSettings();
    expect(settings.hidden).toEqual({ R: true, L: false });
    expect(settings.silent).toEqual({ R: false, L: true });
  });

  it('keeps good zoom areas and drops malformed ones', () => {
    const good = { x: 0.5, y: 0.25, w: 0.4 };
    localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify({
      zoomAreas: {
        'button-accordion-b|front': good,
        'a|front': { x: '0.5', y: 0.5, w: 0.4 },
        'b|front': { x: 0.5, y: 0.5 },
        'c|front': { x: 0.5, y: 0.5, w: 7 },
        'd|front': null,
      },
    }));
    expect(loadSettings().zoomAreas).toEqual({ 'button-accordion-b|front': good });
  });

  it('fields unknown to the record survive every later write', () => {
    const { result } = mount('{"future":{"a":[1,2]},"labels":"finger","__proto__":{"polluted":true}}');
    act(() => result.current.update({ metronome: true }));
    act(() => result.current.update({ lanes: false }));
    const text = stored();
    expect(text.future).toEqual({ a: [1, 2] });
    expect(Object.hasOwn(text, '__proto__')).toBe(true);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(text).toMatchObject({ labels: 'finger', metronome: true, lanes: false });
  });
});

describe('update', () => {
  it('replaces records and maps whole, one level deep, and stores each change', () => {
    const area = { x: 0.5, y: 0.5, w: 0.4 };
    const { result } = mount(JSON.stringify({ zoomAreas: { 'a|front': area, 'a|player': area }, hidden: { R: true, L: false } }));
    act(() => result.current.update({ hidden: { R: true, L: true } }));
    expect(stored().hidden).toEqual({ R: true, L: true });

    const { 'a|front': _removed, ...rest } = result.current.settings.zoomAreas;
    act(() => result.current.update({ zoomAreas: rest }));
    expect(result.current.settings.zoomAreas).toEqual({ 'a|player': area });
    expect(Object.keys(stored().zoomAreas as object)).toEqual(['a|player']);

    act(() => result.current.update({ immersiveDelay: 0 }));
    expect(stored().immersiveDelay).toBe(0);
    expect(result.current.settings.hidden).toEqual({ R: true, L: true });
  });

  it('bounds a site name it is given', () => {
    const { result } = mount();
    act(() => result.current.update({ siteName: `x${'y'.repeat(1 << 20)}` }));
    expect(result.current.settings.siteName).toBe(`x${'y'.repeat(captionTextLimit - 1)}`);
    expect(stored().siteName).toBe(result.current.settings.siteName);
  });

  it('never changes the defaults record', () => {
    const { result } = mount();
    act(() => result.current.update({ hidden: { R: true, L: false }, labels: 'none' }));
    expect(defaultSettings.hidden).toEqual({ R: false, L: false });
    expect(defaultSettings.labels).toBe('note');
  });
});

describe('unavailable storage', () => {
  it.each([
    ['storage methods throw', () => {
      vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => { throw new Error('denied'); });
      vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    }],
    ['reading localStorage itself throws', () => {
      vi.stubGlobal('localStorage', undefined);
      Object.defineProperty(globalThis, 'localStorage', { configurable: true, get: () => { throw new Error('SecurityError'); } });
    }],
    ['no localStorage at all', () => vi.stubGlobal('localStorage', undefined)],
  ])('%s: defaults, and changes last in memory', (_name, breakStorage) => {
    breakStorage();
    const { result } = renderHook(() => useSettings());
    expect(result.current.settings).toEqual(defaultSettings);
    act(() => result.current.update({ labels: 'finger' }));
    expect(result.current.settings.labels).toBe('finger');
  });
});

describe('module-level facts', () => {
  it.each([
    [1024, 600, true],
    [600, 1024, true],
    [390, 844, false],
    [599, 2000, false],
  ])('a screen of %i x %i is large: %s', async (width, height, large) => {
    vi.stubGlobal('screen', { width, height });
    const module = await import('./settings');
    expect(module.isLargeScreen).toBe(large);
  });

  it('a screen that cannot be read counts as large', async () => {
    vi.stubGlobal('screen', undefined);
    expect((await import('./settings')).isLargeScreen).toBe(true);
  });

  it.each([
    [true, 'portrait'],
    [false, 'landscape'],
  ])('mobile %s: videos default to %s', async (mobile, format) => {
    vi.doMock('../platform', () => ({ isMobile: mobile }));
    const module = await import('./settings');
    expect(module.defaultSettings.recordFormat).toBe(format);
  });
});
