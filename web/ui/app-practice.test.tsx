// @vitest-environment jsdom
// The practice aids and controls inside the whole App: loop and shortcuts on the
// engine, the panels and their Escape rules, the status line.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '../locales';
import type { ScoreEvent } from '../package';
import { makeButtonAccordion, soundOf } from '../instrument';
import { manifest, pack, score } from '../testing/package-fixtures';
import { installFakeCanvasContexts } from '../testing/fake-context';
import { App } from './app';
import { SETTINGS_STORAGE_KEY } from './settings';
import { engineFactory } from '../testing/fake-engine';

vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  setAppFullscreen: vi.fn(async () => {}),
}));

beforeAll(() => {
  installFakeCanvasContexts();
});

const buttonB = makeButtonAccordion('B');
let nextId = 1;
function event(tick: number): ScoreEvent {
  const pitches = soundOf(buttonB.rightHand, buttonB.rightHand.modes[0].id, 'R-r3-c7')?.pitches ?? [];
  return { id: nextId++, hand: 'R', tick, dur: 480, button: 'R-r3-c7', pitches, finger: 2 };
}

// 20 bars of 4/4 at 120 bpm: two seconds a bar.
const bar = 3840;
const songBytes = () =>
  pack({ manifest: manifest({ meta: { title: { en: 'Practice piece' } }, lengthTicks: 20 * bar }), instrument: buttonB, score: score([event(0)]) });

beforeEach(() => {
  localStorage.clear();
  void i18n.changeLanguage('en');
});
afterEach(cleanup);

async function mountWithSong(stored?: object) {
  if (stored) localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(stored));
  const engines = engineFactory();
  render(<App createEngine={engines.create} />);
  const input = document.querySelector('input[type="file"]') as HTMLInputElement;
  Object.defineProperty(input, 'files', { value: [new File([songBytes().slice()], 'Practice.brevpack')], configurable: true });
  await act(async () => void fireEvent.change(input));
  await waitFor(() => expect(document.querySelector('footer.transport')).not.toBeNull());
  return engines;
}

const keyDown = (code: string, key = '', target: Window | Element = window) =>
  fireEvent.keyDown(target, { code, key, bubbles: true, cancelable: true });
const loopButton = () => screen.getByTitle(/\(L\)$/);
const loopDialog = () => document.querySelector('.loop-dialog');
const pills = () => [...document.querySelectorAll('.status .pill')].map((p) => p.textContent);

describe('the loop in the App', () => {
  it('stopped: L picks 5 to 8 with the dialog, the engine loops bar 5 to the end of bar 8', async () => {
    const engines = await mountWithSong();
    const e = engines.last;
    e.pos = 9;
    act(() => void keyDown('KeyL', 'l'));
    expect(loopDialog()?.getAttribute('aria-label')).toBe('Loop start');
    expect(e.pos).toBe(8);
    expect((document.querySelector('input.seek') as HTMLInputElement).style.getPropertyValue('--loop-a')).toBe('20%');
    act(() => void keyDown('KeyL', 'l'));
    act(() => void keyDown('KeyL', 'l'));
    expect(loopDialog()).toBeNull();
    expect(loopButton().textContent).toBe('5–8');
    expect(e.loop).toEqual({ start: 8, end: 16 });
    expect(pills()).toContain('Loop: bars 5–8');
    const seek = document.querySelector('input.seek') as HTMLInputElement;
    expect([seek.style.getPropertyValue('--loop-a'), seek.style.getPropertyValue('--loop-b')]).toEqual(['20%', '40%']);
    fireEvent.click(loopButton());
    expect(e.loop).toBeNull();
    expect(loopButton().textContent).toBe('A–B');
  });

  it('playing: L marks the bar, L again closes the loop', async () => {
    const engines = await mountWithSong();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Play' })));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Pause' })).toBeTruthy());
    const e = engines.last;
    e.pos = 13;
    act(() => void keyDown('KeyL', 'l'));
    expect(loopButton().textContent).toBe('7–?');
    expect(pills()).toContain('Loop from bar 7 — choose the end');
    e.pos = 17;
    act(() => void keyDown('KeyL', 'l'));
    expect(loopButton().textContent).toBe('7–9');
    expect(e.loop).toEqual({ start: 12, end: 18 });
  });

  it('pressing play with the dialog open cancels it once playing begins', async () => {
    await mountWithSong();
    act(() => void keyDown('KeyL', 'l'));
    act(() => void keyDown('KeyL', 'l'));
    expect(loopButton().textContent).toBe('1–?');
    await act(async () => void keyDown('Space', ' '));
    await waitFor(() => expect(loopDialog()).toBeNull());
    expect(loopButton().textContent).toBe('A–B');
  });
});

describe('shortcuts in the App', () => {
  it('without a song Space does nothing and does not scroll', () => {
    const engines = engineFactory();
    render(<App createEngine={engines.create} />);
    expect(keyDown('Space', ' ')).toBe(true);
    expect(engines.last.plays).toEqual([]);
  });

  it('N flips the lanes and the open panel follows; with the focus on one of its checkboxes N does nothing', async () => {
    await mountWithSong();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    const lanes = screen.getByLabelText('Notes ahead (N)') as HTMLInputElement;
    expect(lanes.checked).toBe(true);
    act(() => void keyDown('KeyN', 'n'));
    expect(lanes.checked).toBe(false);
    expect(JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!).lanes).toBe(false);
    const staff = screen.getByLabelText(/^Staff/);
    staff.focus();
    act(() => void keyDown('KeyN', 'n', staff));
    expect(lanes.checked).toBe(false);
  });

  it('M flips the metronome; the arrows step bars; Home goes to the start', async () => {
    const engines = await mountWithSong();
    const e = engines.last;
    act(() => void keyDown('KeyM', 'm'));
    expect(screen.getByRole('button', { name: 'Metronome' }).className).toBe('toggle on');
    act(() => void keyDown('ArrowRight', 'ArrowRight'));
    act(() => void keyDown('ArrowRight', 'ArrowRight', window));
    expect(e.pos).toBe(4);
    act(() => void keyDown('ArrowLeft', 'ArrowLeft'));
    expect(e.pos).toBe(2);
    act(() => void keyDown('Home', 'Home'));
    expect(e.pos).toBe(0);
  });

  it('the Open dialog switches the shortcuts off and Escape closes it', async () => {
    const engines = await mountWithSong();
    fireEvent.click(screen.getByText('Open file…'));
    expect(screen.getByRole('dialog', { name: 'Open a piece' })).toBeTruthy();
    expect(keyDown('ArrowRight', 'ArrowRight')).toBe(true);
    expect(engines.last.pos).toBe(0);
    act(() => void keyDown('Escape', 'Escape'));
    expect(screen.queryByRole('dialog', { name: 'Open a piece' })).toBeNull();
  });

  it('Escape with the panel and the loop dialog open cancels the loop dialog and leaves the panel', async () => {
    await mountWithSong();
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    act(() => void keyDown('KeyL', 'l'));
    expect(loopDialog()).not.toBeNull();
    expect(keyDown('Escape', 'Escape')).toBe(false);
    expect(loopDialog()).toBeNull();
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
  });
});

describe('the rest of the page', () => {
  it('the root never reserves the ad space on the desktop', async () => {
    await mountWithSong();
    expect(document.querySelector('.app')?.classList.contains('ad-space')).toBe(false);
  });

  it('the status line starts with bar and beat', async () => {
    await mountWithSong();
    expect(pills()[0]).toBe('Bar 1, beat 1');
  });

  it('choosing the zoom area closes the panel and shows the zoom bar', async () => {
    await mountWithSong({ immersive: true });
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    fireEvent.click(screen.getByText('Choose area…'));
    expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
    expect(screen.getByRole('group', { name: 'Enlarged area in full screen' })).toBeTruthy();
  });
});
