// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { i18n, LANGUAGE_STORAGE_KEY, LanguageTables } from '../locales';
import { SettingsPanel } from './settings-panel';
import type { SettingsPanelProps } from './settings-panel';
import { SETTINGS_STORAGE_KEY, defaultSettings } from './settings';
import { useSettings } from './settings-store';
import { Cell } from './cell';
import { fontLicenseUrl, soundBankDocument, soundLicenseUrl } from './credits';

beforeEach(async () => {
  localStorage.clear();
  await i18n.changeLanguage('en');
});
afterEach(cleanup);

type Extra = Partial<Omit<SettingsPanelProps, 'settings' | 'update' | 'store'>>;

function Harness(extra: Extra) {
  const { settings, update, store } = useSettings();
  return (
    <SettingsPanel
      settings={settings}
      update={update}
      store={store}
      variants={[]}
      variantIndex={0}
      onVariant={() => {}}
      language={i18n.language}
      hasSong
      zoomStored={false}
      onChooseZoom={() => {}}
      onResetZoom={() => {}}
      canRecord
      captionTitle={new Cell('')}
      onCaptionTitle={() => {}}
      onClose={() => {}}
      largeScreen
      androidShell={false}
      {...extra}
    />
  );
}

function mount(stored: Record<string, unknown> = {}, extra: Extra = {}) {
  localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(stored));
  return render(<Harness {...extra} />);
}

const stored = () => JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY) ?? '{}');
const hand = (name: string) => within(screen.getByRole('group', { name }));

describe('every control writes its field and the stored record follows', () => {
  const on = { immersive: true, record: true, caption: true };
  it.each([
    ['View', 'select', 'player', { view: 'player' }],
    ['Labels', 'select', 'finger', { labels: 'finger' }],
    ['Note names', 'select', 'solfege-uk', { names: 'solfege-uk' }],
    ['Left-hand chord labels', 'select', 'uk-words', { chords: 'uk-words' }],
    ['Chords on the staff', 'select', 'single', { chordNotes: 'single' }],
    ['Octave numbering', 'select', 'scientific', { octaves: 'scientific' }],
    ['Duplicates on auxiliary rows', 'check', true, { duplicates: true }],
    ['Notes ahead (N)', 'check', false, { lanes: false }],
    ['Staff', 'check', false, { staff: false }],
    ['Full screen while playing', 'check', false, { immersive: false }],
    ['Delay before playing: 2 s', 'range', '0', { immersiveDelay: 0 }],
    ['Record a video while playing', 'check', false, { record: false }],
    ['Video shape (Full HD)', 'select', 'portrait', { recordFormat: 'portrait' }],
    ['Caption on top of the video', 'check', false, { caption: false }],
    ['Website', 'text', 'example.org', { siteName: 'example.org' }],
    ['Show the demo pieces list', 'check', false, { demos: false }],
  ])('%s', (label, kind, value, expected) => {
    mount(on);
    const control = screen.getByLabelText(label) as HTMLInputElement;
    if (kind === 'check') fireEvent.click(control);
    else fireEvent.change(control, { target: { value } });
    expect(stored()).toEqual({ ...defaultSettings, ...on, ...expected });
    if (kind === 'check') expect(control.checked).toBe(value);
    else expect(control.value).toBe(String(value));
  });

  it.each([
    ['Left hand', 'show', { hidden: { R: true, L: true } }],
    ['Left hand', 'sound', { silent: { R: false, L: true } }],
    ['Right hand', 'show', { hidden: { R: false, L: false } }],
    ['Right hand', 'sound', { silent: { R: true, L: false } }],
  ])('%s %s flips that hand and keeps the other', (name, box, expected) => {
    mount({ hidden: { R: true, L: false } });
    fireEvent.click(hand(name).getByLabelText(box));
    expect(stored()).toMatchObject(expected);
  });

  it.each([
    ['View', ['Front (audience)', "Player's eyes"]],
    ['Labels', ['No labels', 'Notes', 'Fingers']],
    ['Note names', ['Letters: C D E', 'German letters: C Cis H', 'Solfège: Do Re Mi', 'Solfège in Cyrillic: До Ре Мі']],
    ['Left-hand chord labels', ['M m 7 °', 'maj min 7 dim', 'Б М 7 Зм', 'маж мін 7 зм']],
    ['Chords on the staff', ['As in the piece', 'With all notes', 'As one note']],
    ['Octave numbering', ['Middle C = C5', 'Scientific: middle C = C4']],
    ['Video shape (Full HD)', ['Wide, 1920×1080', 'Tall, 1080×1920']],
  ])('the %s select offers its options by their own texts', (label, texts) => {
    mount({ record: true });
    const select = screen.getByLabelText(label) as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(texts);
  });

  it('the per-hand rows come left hand first, each named and showing its name first', () => {
    mount();
    const groups = screen.getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Left hand', 'Right hand']);
    expect(groups[0].firstElementChild?.textContent).toBe('Left hand');
  });

  it('the delay label follows the slider', () => {
    mount({ immersive: true });
    fireEvent.change(screen.getByLabelText('Delay before playing: 2 s'), { target: { value: '7' } });
    expect(screen.getByLabelText('Delay before playing: 7 s')).toBeTruthy();
  });

  it('the language select switches every text, the document language and the stored choice', async () => {
    const view = mount();
    const texts = () =>
      [...view.container.querySelectorAll('h2, h3, .field > span, .check > span, [role="group"] > span')].map((e) => e.textContent);
    const english = texts();
    const select = screen.getByLabelText('Language') as HTMLSelectElement;
    expect([...select.options].map((o) => o.value)).toEqual(['uk', 'en', 'cs', 'de', 'es', 'fi', 'fr', 'it', 'pl', 'pt-BR', 'sl', 'sr']);
    expect(select.value).toBe('en');
    await act(async () => void fireEvent.change(select, { target: { value: 'fi' } }));
    view.rerender(<Harness language="fi" />);
    const finnish = texts();
    expect(finnish).toHaveLength(english.length);
    // Only the words that Finnish writes as English does (such as "Video") may stay.
    const en = LanguageTables.en as Record<string, unknown>;
    const fi = LanguageTables.fi as Record<string, unknown>;
    const same = new Set(Object.keys(en).filter((k) => en[k] === fi[k]).map((k) => en[k]));
    finnish.forEach((text, i) => {
      if (!same.has(english[i])) expect(text, english[i] ?? '').not.toBe(english[i]);
    });
    expect(finnish.filter((text, i) => text === english[i]).length).toBeLessThanOrEqual(1);
    expect(document.documentElement.lang).toBe('fi');
    expect(localStorage.getItem(LANGUAGE_STORAGE_KEY)).toBe('fi');
    expect((screen.getByRole('combobox', { name: 'Kieli' }) as HTMLSelectElement).value).toBe('fi');
  });
});

describe('what is shown and enabled', () => {
  it('with full screen off the delay and both zoom buttons are off, and dimmed', () => {
    mount({ immersive: false }, { zoomStored: true });
    const delay = screen.getByLabelText(/Delay before playing/) as HTMLInputElement;
    expect(delay.disabled).toBe(true);
    expect(delay.closest('label')?.className).toBe('field off');
    expect((screen.getByText('Choose area…') as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByText('Reset') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Choose area…').closest('.field')?.classList.contains('off')).toBe(true);
  });

  it.each([
    [true, false, false, true],
    [false, true, true, false],
    [true, true, false, false],
  ])('full screen on, song %s, area stored %s: choose disabled %s, reset disabled %s', (hasSong, zoomStored, chooseOff, resetOff) => {
    const onChooseZoom = vi.fn();
    const onResetZoom = vi.fn();
    mount({ immersive: true }, { hasSong, zoomStored, onChooseZoom, onResetZoom });
    const choose = screen.getByText('Choose area…') as HTMLButtonElement;
    const reset = screen.getByText('Reset') as HTMLButtonElement;
    expect([choose.disabled, reset.disabled]).toEqual([chooseOff, resetOff]);
    expect(choose.title).toBe('Enlarged area in full screen');
    fireEvent.click(choose);
    fireEvent.click(reset);
    expect(onChooseZoom).toHaveBeenCalledTimes(chooseOff ? 0 : 1);
    expect(onResetZoom).toHaveBeenCalledTimes(resetOff ? 0 : 1);
  });

  it.each([
    [{ record: false, caption: true }, [true, true, true, true]],
    [{ record: true, caption: false }, [false, false, true, true]],
    [{ record: true, caption: true }, [false, false, false, false]],
  ])('video %j: format, caption, title and site disabled %j', (settings, disabled) => {
    mount(settings);
    const fields = ['Video shape (Full HD)', 'Caption on top of the video', 'Piece title', 'Website'];
    expect(fields.map((f) => (screen.getByLabelText(f) as HTMLInputElement).disabled)).toEqual(disabled);
    expect((screen.getByLabelText('Record a video while playing') as HTMLInputElement).disabled).toBe(false);
  });

  it('the piece title goes to the App, not to the stored record', () => {
    const onCaptionTitle = vi.fn();
    mount({ record: true }, { captionTitle: new Cell('Waltz'), onCaptionTitle });
    const field = screen.getByLabelText('Piece title') as HTMLInputElement;
    expect(field.value).toBe('Waltz');
    fireEvent.change(field, { target: { value: 'Waltz No. 2' } });
    expect(onCaptionTitle).toHaveBeenCalledWith('Waltz No. 2');
    expect(stored()).not.toHaveProperty('captionTitle');
  });

  it('without recording support there is no video group', () => {
    mount({}, { canRecord: false });
    expect(screen.queryByText('Video')).toBeNull();
    expect(screen.queryByLabelText('Record a video while playing')).toBeNull();
  });

  it('the instrument select shows only with variants, and the view is first otherwise', () => {
    const name = (en: string) => ({ instrument: { name: { en } } });
    const onVariant = vi.fn();
    const view = mount({}, { variants: [name('Button accordion')] });
    expect(screen.queryByLabelText('Instrument')).toBeNull();
    expect(view.container.querySelector('.settings-group .field > span')?.textContent).toBe('View');
    cleanup();
    mount({}, { variants: [name('Button accordion'), name('Piano accordion'), name('Bayan')], variantIndex: 1, onVariant });
    const select = screen.getByLabelText('Instrument') as HTMLSelectElement;
    expect([...select.options].map((o) => o.textContent)).toEqual(['Button accordion', 'Piano accordion', 'Bayan']);
    expect(select.value).toBe('1');
    fireEvent.change(select, { target: { value: '2' } });
    expect(onVariant).toHaveBeenCalledWith(2);
  });

  it('a small screen names the staff switch for the phone', () => {
    mount({}, { largeScreen: false });
    expect(screen.getByLabelText('Staff (on a phone, in the full-screen mode)')).toBeTruthy();
  });

  it('the quit button exists only in the Android shell', () => {
    mount();
    expect(screen.queryByText('Exit')).toBeNull();
    cleanup();
    mount({}, { androidShell: true });
    expect(screen.getByText('Exit').className).toBe('quit');
  });

  it('a setting change leaves the panel open; the close button closes it', () => {
    const onClose = vi.fn();
    mount({}, { onClose });
    fireEvent.click(screen.getByLabelText('Staff'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('the account section sits after the groups and before the credits', () => {
    const view = mount({}, { account: <div data-testid="account" /> });
    const panel = view.container.querySelector('section.settings')!;
    expect([...panel.children].map((e) => e.className || e.getAttribute('data-testid'))).toEqual([
      'settings-head', 'settings-grid', 'account', 'settings-credits',
    ]);
  });
});

describe('credits', () => {
  it('link both licences in a new context without a referrer', () => {
    mount();
    const links = [...document.querySelectorAll('.settings-credits .credits a')] as HTMLAnchorElement[];
    expect(links.map((a) => [a.textContent, a.target, a.rel])).toEqual([
      ['Licence', '_blank', 'noreferrer'],
      ['Licence', '_blank', 'noreferrer'],
    ]);
    expect(links[0].getAttribute('href')).toBe(soundLicenseUrl);
    expect(links[1].getAttribute('href')).toBe(fontLicenseUrl);
    expect(links[0].parentElement?.textContent).toBe('Accordion sound: Fluid (R3) SoundFont (Frank Wen) and the bank derived from it, FluidR3_GM (Toby Smithe), MIT licence. Licence');
  });

  it('the sound-bank document is Markdown in base64 with the full MIT licence', () => {
    const m = /^data:text\/markdown;charset=utf-8;base64,([A-Za-z0-9+/=]+)$/.exec(soundLicenseUrl);
    expect(m).not.toBeNull();
    const text = new TextDecoder().decode(Uint8Array.from(atob(m![1]), (c) => c.charCodeAt(0)));
    expect(text).toBe(soundBankDocument);
    expect(text).toMatch(/^# /);
    for (const part of ['Frank Wen', 'Release 3', 'MIT license', 'Permission is hereby granted', 'WITHOUT WARRANTY OF ANY KIND', 'Copyright © 2000-2002, 2008 Frank Wen']) {
      expect(text).toContain(part);
    }
  });

  it('the font licence link is absolute and names the licence file', () => {
    expect(() => new URL(fontLicenseUrl)).not.toThrow();
    expect(fontLicenseUrl).toMatch(/LICENSE.*\.txt$/);
  });
});
