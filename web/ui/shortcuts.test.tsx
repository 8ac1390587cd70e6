// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render } from '@testing-library/react';
import { useEscape, useShortcuts } from './shortcuts';
import { useLateTyping } from './late-typing';
import type { ShortcutActions, ShortcutGate, ShortcutName } from './shortcuts';

afterEach(cleanup);

const names: ShortcutName[] = ['togglePlay', 'barBack', 'barForward', 'toStart', 'loop', 'metronome', 'lanes'];

function setup(gate: Partial<ShortcutGate> = {}) {
  const calls: string[] = [];
  const actions = Object.fromEntries(names.map((n) => [n, () => void calls.push(n)])) as unknown as ShortcutActions;
  const full: ShortcutGate = { hasSong: true, openDialogOpen: false, libraryOpen: false, ...gate };
  function Harness() {
    useShortcuts(full, actions);
    return (
      <div>
        <input type="text" data-testid="text" />
        <input type="number" data-testid="number" />
        <input type="range" data-testid="range" />
        <input type="checkbox" data-testid="checkbox" />
        <select data-testid="select"><option>a</option></select>
        <button type="button" data-testid="button">b</button>
      </div>
    );
  }
  const view = render(<Harness />);
  return { calls, view };
}

/** Dispatches a key-down and tells whether the page's default was kept. */
function key(target: Window | Element, code: string, keyName = '', more: KeyboardEventInit = {}): boolean {
  return fireEvent.keyDown(target, { code, key: keyName, bubbles: true, cancelable: true, ...more });
}

describe('shortcuts', () => {
  it.each([
    ['Space', ' ', 'togglePlay'],
    ['ArrowLeft', 'ArrowLeft', 'barBack'],
    ['ArrowRight', 'ArrowRight', 'barForward'],
    ['Home', 'Home', 'toStart'],
    ['KeyL', 'l', 'loop'],
    ['KeyM', 'm', 'metronome'],
    ['KeyN', 'n', 'lanes'],
  ])('%s runs %s once and keeps no default', (code, keyName, action) => {
    const { calls } = setup();
    expect(key(window, code, keyName)).toBe(false);
    expect(calls).toEqual([action]);
  });

  it('matches the physical key, not the letter typed', () => {
    const { calls } = setup();
    // A layout where the key at the US L types another letter, and one where L sits elsewhere.
    key(window, 'KeyL', 'д');
    expect(key(window, 'KeyK', 'l')).toBe(true);
    key(window, 'Semicolon', 'm');
    expect(calls).toEqual(['loop']);
  });

  it('a held key repeats its action with every key-down', () => {
    const { calls } = setup();
    key(window, 'ArrowRight', 'ArrowRight');
    key(window, 'ArrowRight', 'ArrowRight', { repeat: true });
    key(window, 'ArrowRight', 'ArrowRight', { repeat: true });
    expect(calls).toEqual(['barForward', 'barForward', 'barForward']);
  });

  it.each([
    ['no song is shown', { hasSong: false }],
    ['the Open dialog is open', { openDialogOpen: true }],
    ['the library dialog is open', { libraryOpen: true }],
  ])('do nothing, and keep the default, while %s', (_why, gate) => {
    const { calls } = setup(gate);
    expect(key(window, 'Space', ' ')).toBe(true);
    expect(key(window, 'KeyL', 'l')).toBe(true);
    expect(calls).toEqual([]);
  });

  it.each(['text', 'number', 'range', 'checkbox', 'select'])('stand aside while the focus is in a %s field', (id) => {
    const { calls, view } = setup();
    const field = view.getByTestId(id);
    field.focus();
    expect(key(field, 'ArrowLeft', 'ArrowLeft')).toBe(true);
    expect(key(field, 'KeyN', 'n')).toBe(true);
    expect(calls).toEqual([]);
  });

  it('act again once a button has the focus', () => {
    const { calls, view } = setup();
    const button = view.getByTestId('button');
    button.focus();
    key(button, 'KeyM', 'm');
    expect(calls).toEqual(['metronome']);
  });

  it('leave the window alone after unmount', () => {
    const { calls, view } = setup();
    view.unmount();
    expect(key(window, 'Space', ' ')).toBe(true);
    expect(calls).toEqual([]);
  });
});

describe('useEscape', () => {
  function Overlay({ active, onEscape, prevent }: { active: boolean; onEscape: () => void; prevent?: boolean }) {
    useEscape(active, onEscape, prevent);
    return null;
  }

  it('listens only while its overlay is shown, and prevents the default when asked', () => {
    const onEscape = vi.fn();
    const view = render(<Overlay active={false} onEscape={onEscape} prevent />);
    key(window, 'Escape', 'Escape');
    expect(onEscape).not.toHaveBeenCalled();
    view.rerender(<Overlay active onEscape={onEscape} prevent />);
    expect(key(window, 'Escape', 'Escape')).toBe(false);
    expect(onEscape).toHaveBeenCalledTimes(1);
    // Matched by the key's name; another key at the same place does nothing.
    key(window, 'Escape', 'x');
    expect(onEscape).toHaveBeenCalledTimes(1);
    view.rerender(<Overlay active={false} onEscape={onEscape} prevent />);
    key(window, 'Escape', 'Escape');
    expect(onEscape).toHaveBeenCalledTimes(1);
  });

  it('keeps the default unless asked', () => {
    const onEscape = vi.fn();
    render(<Overlay active onEscape={onEscape} />);
    expect(key(window, 'Escape', 'Escape')).toBe(true);
    expect(onEscape).toHaveBeenCalledTimes(1);
  });
});

describe('keys typed into a field that a pointer press took away', () => {
  const wait = () => new Promise((r) => setTimeout(r, 5));
  it.each([
    ['typed before the press that closed the field, handled after it: the field\'s', 'before', []],
    ['pressed after it: a shortcut', 'after', ['metronome']],
  ])('%s', async (_name, when, calls) => {
    const s = setup();
    const field = s.view.getByTestId('text');
    field.focus();
    // A key's time is when it went down: the event made first waits, as a queued key does.
    const early = new KeyboardEvent('keydown', { code: 'KeyM', key: 'm', bubbles: true, cancelable: true });
    await wait();
    fireEvent.pointerDown(s.view.getByTestId('button'));
    field.remove();
    await wait();
    const late = new KeyboardEvent('keydown', { code: 'KeyM', key: 'm', bubbles: true, cancelable: true });
    document.body.dispatchEvent(when === 'before' ? early : late);
    expect(s.calls).toEqual(calls);
  });

  it('a text field that takes late letters is given them where its caret was, in order', async () => {
    let value = 'my-acc';
    function Harness() {
      useShortcuts({ hasSong: true, openDialogOpen: false, libraryOpen: false }, Object.fromEntries(names.map((n) => [n, () => undefined])) as unknown as ShortcutActions);
      const late = useLateTyping(() => value, (v) => { value = v; });
      return (
        <div>
          <input ref={late} type="text" data-testid="site" defaultValue={value} />
          <button type="button" data-testid="close">x</button>
        </div>
      );
    }
    const view = render(<Harness />);
    const field = view.getByTestId('site') as HTMLInputElement;
    field.focus();
    field.setSelectionRange(6, 6);
    const queued = ['o', 'r', 'Backspace', 'x', 'Shift'].map((k) => new KeyboardEvent('keydown', { key: k, code: 'KeyM', bubbles: true, cancelable: true }));
    await wait();
    fireEvent.pointerDown(view.getByTestId('close'));
    field.remove();
    for (const e of queued) document.body.dispatchEvent(e);
    expect(value).toBe('my-accox');
  });

  it('keys typed before a click on another field go to the first field, never to the clicked one, and act as no shortcut', async () => {
    let site = 'my-acc';
    const calls: string[] = [];
    function Harness() {
      useShortcuts({ hasSong: true, openDialogOpen: false, libraryOpen: false }, Object.fromEntries(names.map((n) => [n, () => calls.push(n)])) as unknown as ShortcutActions);
      const late = useLateTyping(() => site, (v) => { site = v; });
      return (
        <div>
          <input ref={late} type="text" data-testid="site" defaultValue={site} />
          <input type="text" data-testid="title" defaultValue="" />
        </div>
      );
    }
    const view = render(<Harness />);
    const field = view.getByTestId('site') as HTMLInputElement;
    const title = view.getByTestId('title') as HTMLInputElement;
    field.focus();
    field.setSelectionRange(6, 6);
    const keys = [['o', 'KeyO'], ['m', 'KeyM'], [' ', 'Space'], ['Home', 'Home'], ['Delete', 'Delete'], ['End', 'End'], ['n', 'KeyN'], ['v', 'KeyV', true]] as const;
    const queued = keys.map(([key, code, ctrlKey]) => new KeyboardEvent('keydown', { key, code, ctrlKey: !!ctrlKey, bubbles: true, cancelable: true }));
    await wait();
    fireEvent.pointerDown(title);
    title.focus();
    const defaults = queued.map((e) => title.dispatchEvent(e));
    expect(site).toBe('y-accom n');
    expect(defaults.every((d) => d === false)).toBe(true);
    expect(calls).toEqual([]);
    // A key pressed after the click is the clicked field's own.
    const own = new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true, cancelable: true });
    expect(title.dispatchEvent(own)).toBe(true);
  });

  it('a press while no field had the focus leaves every key to the shortcuts', async () => {
    const s = setup();
    const early = new KeyboardEvent('keydown', { code: 'KeyN', key: 'n', bubbles: true, cancelable: true });
    await new Promise((r) => setTimeout(r, 5));
    fireEvent.pointerDown(s.view.getByTestId('button'));
    document.body.dispatchEvent(early);
    expect(s.calls).toEqual(['lanes']);
  });
});
