// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { i18n } from '../locales';
import type { PlaybackPlan } from '../plan';
import { LoopButton, LoopDialog, dragOffset } from './loop-dialog';
import { useLoop } from './loop';
import type { BarLoop } from './loop';
import { useShortcuts } from './shortcuts';

beforeAll(() => i18n.changeLanguage('en'));
afterEach(cleanup);

// Bars of two seconds; `bars` bars.
function fakePlan(bars: number): PlaybackPlan {
  return {
    duration: bars * 2,
    barTime: (bar: number) => (bar - 1) * 2,
    barBeat: (s: number) => ({ bar: Math.floor(s / 2) + 1, beat: 1 }),
  } as unknown as PlaybackPlan;
}

interface FakeEngine {
  playing: boolean;
  at: number;
  loops: ({ start: number; end: number } | null)[];
  isPlaying(): boolean;
  position(): number;
  setLoop(r: { start: number; end: number } | null): void;
}

function makeEngine(): FakeEngine {
  return {
    playing: false,
    at: 0,
    loops: [],
    isPlaying() {
      return this.playing;
    },
    position() {
      return this.at;
    },
    setLoop(r) {
      this.loops.push(r);
    },
  };
}

let setPlayingFlag: (v: boolean) => void = () => {};

function Harness({ plan, engine }: { plan: PlaybackPlan; engine: FakeEngine }) {
  const [loopRange, setLoopRange] = useState<BarLoop | null>(null);
  const [playing, setPlaying] = useState(false);
  setPlayingFlag = setPlaying;
  const loop = useLoop(plan, {
    engine,
    playing,
    countdown: null,
    loopRange,
    setLoopRange,
    seekTo: (s) => {
      engine.at = s;
    },
  });
  useShortcuts(
    { hasSong: true, openDialogOpen: false, libraryOpen: false },
    {
      togglePlay: () => {}, barBack: () => {}, barForward: () => {}, toStart: () => {}, metronome: () => {}, lanes: () => {},
      loop: loop.loopAction,
    },
  );
  const d = loop.loopDialog;
  return (
    <footer>
      <LoopDialog loop={loop} />
      <LoopButton loopRange={loop.loopRange} dialogOpen={!!d} onClick={loop.loopAction} />
      <output data-testid="band">{loop.band ? `${loop.band.start}-${loop.band.end}` : ''}</output>
    </footer>
  );
}

const pressL = () => fireEvent.keyDown(window, { code: 'KeyL', key: 'l', bubbles: true, cancelable: true });
const dialogTitle = () => screen.queryByRole('dialog')?.getAttribute('aria-label') ?? null;
const button = () => screen.getByTitle(/\(L\)$/);
const numberField = () => screen.getByRole('spinbutton') as HTMLInputElement;

function mount(bars = 20, at = 0) {
  const engine = makeEngine();
  engine.at = at;
  render(<Harness plan={fakePlan(bars)} engine={engine} />);
  return engine;
}

describe('the loop through the keys', () => {
  it('stopped in bar 5 of 20: start, end, loop, clear, then the last loop again', () => {
    const engine = mount(20, 9); // bar 5
    act(() => void pressL());
    expect(dialogTitle()).toBe('Loop start');
    expect(numberField().value).toBe('5');
    expect(engine.at).toBe(8);
    expect(button().className).toBe('toggle on pending');
    act(() => void pressL());
    expect(dialogTitle()).toBe('Loop end');
    expect(numberField().value).toBe('8');
    expect(screen.getByTestId('band').textContent).toBe('8-16');
    act(() => void pressL());
    expect(dialogTitle()).toBeNull();
    expect(button().textContent).toBe('5–8');
    expect(button().className).toBe('toggle on');
    expect(engine.loops.at(-1)).toEqual({ start: 8, end: 16 });
    act(() => void pressL());
    expect(button().textContent).toBe('A–B');
    expect(button().getAttribute('aria-pressed')).toBe('false');
    expect(engine.loops.at(-1)).toBeNull();
    engine.at = 30;
    act(() => void pressL());
    expect(numberField().value).toBe('5');
    act(() => void pressL());
    expect(numberField().value).toBe('8');
  });

  it.each([
    [9, '7–9'],
    [4, '4–7'],
    [7, '7–7'],
  ])('playing: marked in bar 7, pressed again in bar %i loops %s', (bar, label) => {
    const engine = mount(20, 12.5);
    engine.playing = true;
    act(() => void pressL());
    expect(button().textContent).toBe('7–?');
    expect(button().className).toBe('toggle on pending');
    expect(engine.loops).toEqual([]);
    engine.at = bar * 2 - 1;
    act(() => void pressL());
    expect(button().textContent).toBe(label);
  });

  it('typing does not trigger L, Enter steps the loop, invalid text keeps the bar', () => {
    const engine = mount(20, 9);
    act(() => void pressL());
    const field = numberField();
    field.focus();
    fireEvent.keyDown(field, { code: 'KeyL', key: 'l', bubbles: true, cancelable: true });
    expect(dialogTitle()).toBe('Loop start');
    fireEvent.change(field, { target: { value: '25' } });
    expect(field.value).toBe('25');
    expect((screen.getByRole('slider') as HTMLInputElement).value).toBe('5');
    expect(engine.at).toBe(8);
    fireEvent.blur(field);
    expect(numberField().value).toBe('5');
    fireEvent.change(numberField(), { target: { value: '12' } });
    expect(engine.at).toBe(22);
    fireEvent.keyDown(numberField(), { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
    expect(dialogTitle()).toBe('Loop end');
    expect(numberField().value).toBe('15');
    expect(numberField().min).toBe('12');
    expect((screen.getByRole('slider') as HTMLInputElement).min).toBe('12');
  });

  it('Escape and Cancel drop the dialog and the half-made loop', () => {
    mount(20, 0);
    act(() => void pressL());
    act(() => void pressL());
    const kept = fireEvent.keyDown(window, { key: 'Escape', code: 'Escape', bubbles: true, cancelable: true });
    expect(kept).toBe(false);
    expect(dialogTitle()).toBeNull();
    expect(button().textContent).toBe('A–B');
    act(() => void pressL());
    fireEvent.click(screen.getByText('Cancel'));
    expect(dialogTitle()).toBeNull();
  });

  it('playing begins while the dialog is open: the dialog and the half-made loop go', () => {
    mount(20, 0);
    act(() => void pressL());
    act(() => void pressL());
    expect(button().textContent).toBe('1–?');
    act(() => setPlayingFlag(true));
    expect(dialogTitle()).toBeNull();
    expect(button().textContent).toBe('A–B');
  });
});

describe('dragging the dialog', () => {
  const start = { pointer: { x: 500, y: 600 }, offset: { x: 10, y: -20 }, rect: { left: 400, top: 500, right: 820, bottom: 700 } };
  const win = { width: 1280, height: 800 };
  it.each([
    [{ x: 520, y: 590 }, { x: 30, y: -30 }],
    [{ x: 5000, y: 600 }, { x: 10 + 460, y: -20 }],
    [{ x: -5000, y: 600 }, { x: 10 - 400, y: -20 }],
    [{ x: 500, y: 5000 }, { x: 10, y: -20 + 100 }],
    [{ x: 500, y: -5000 }, { x: 10, y: -20 - 500 }],
  ])('pointer at %j gives the offset %j', (pointer, offset) => {
    expect(dragOffset(start, pointer, win)).toEqual(offset);
  });

  it('follows the pointer on the window until it is let go, and the offset stays for the next dialog', () => {
    mount(20, 0);
    act(() => void pressL());
    const dialog = screen.getByRole('dialog');
    dialog.getBoundingClientRect = () => ({ left: 430, top: 560, right: 850, bottom: 700, width: 420, height: 140, x: 430, y: 560, toJSON: () => ({}) });
    fireEvent.pointerDown(screen.getByText('Loop start'), { clientX: 600, clientY: 580 });
    // jsdom's window is 1024 × 768: 174 px to the right edge, 560 px to the top.
    expect([window.innerWidth, window.innerHeight]).toEqual([1024, 768]);
    fireEvent.pointerMove(window, { clientX: 9000, clientY: -9000 });
    expect(dialog.style.transform).toBe('translate(calc(-50% + 174px), -560px)');
    fireEvent.pointerUp(window);
    fireEvent.pointerMove(window, { clientX: 0, clientY: 0 });
    expect(dialog.style.transform).toBe('translate(calc(-50% + 174px), -560px)');
    act(() => void fireEvent.keyDown(window, { key: 'Escape', code: 'Escape', bubbles: true }));
    act(() => void pressL());
    expect(screen.getByRole('dialog').style.transform).toBe('translate(calc(-50% + 174px), -560px)');
  });
});
