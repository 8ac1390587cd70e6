// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { i18n } from '../locales';
import { Messages, bannerWanted, saveToast, useToast } from './messages';
import type { BusyState } from './messages';
import { StatusLine, RecordingBadge } from './status-line';
import type { Register } from '../package';
import { TakeFailure } from '../record';

beforeAll(() => i18n.changeLanguage('en'));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function ToastHarness({ expose }: { expose: (c: ReturnType<typeof useToast>) => void }) {
  const controls = useToast();
  expose(controls);
  return <Messages loadError={null} warningCount={0} toast={controls.toast} onDismissToast={controls.dismissToast} />;
}

function mountToasts() {
  let controls!: ReturnType<typeof useToast>;
  render(<ToastHarness expose={(c) => (controls = c)} />);
  return () => controls;
}

describe('toasts', () => {
  it.each([
    [false, 5000],
    [true, 8000],
  ])('error %s stays %i ms, then goes', (error, ms) => {
    vi.useFakeTimers();
    const controls = mountToasts();
    act(() => controls().showToast('Video saved: a.mp4', error));
    const el = screen.getByRole('status');
    expect(el.className).toBe(error ? 'toast error' : 'toast');
    act(() => vi.advanceTimersByTime(ms - 1));
    expect(screen.queryByRole('status')).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a new toast replaces the old one and stays its own full time', () => {
    vi.useFakeTimers();
    const controls = mountToasts();
    act(() => controls().showToast('first'));
    act(() => vi.advanceTimersByTime(4000));
    act(() => controls().showToast('second'));
    expect(screen.getAllByRole('status').map((e) => e.textContent)).toEqual(['second']);
    // The first toast's timer must not take the second one away.
    act(() => vi.advanceTimersByTime(4999));
    expect(screen.getByRole('status').textContent).toBe('second');
    act(() => vi.advanceTimersByTime(1));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a replacing toast with the same text is a new element, so its animation starts again', () => {
    const controls = mountToasts();
    act(() => controls().showToast('same'));
    const first = screen.getByRole('status');
    act(() => controls().showToast('same'));
    expect(screen.getByRole('status')).not.toBe(first);
  });

  it('a click removes it at once, and its timer then does nothing', () => {
    vi.useFakeTimers();
    const controls = mountToasts();
    act(() => controls().showToast('oops', true));
    fireEvent.click(screen.getByRole('status'));
    expect(screen.queryByRole('status')).toBeNull();
    act(() => controls().showToast('later'));
    act(() => vi.advanceTimersByTime(4999));
    expect(screen.getByRole('status').textContent).toBe('later');
  });

  it.each([
    [{ kind: 'saved', where: '/home/u/Videos/Brevino.mp4' }, 'Video saved: /home/u/Videos/Brevino.mp4', false],
    [{ kind: 'cancelled' }, 'The video was not saved', false],
    [{ kind: 'failed', error: new Error('disk full') }, 'Could not save the video: disk full', true],
    [{ kind: 'failed', error: 'denied' }, 'Could not save the video: denied', true],
    [{ kind: 'failed', error: { message: 'refused' } }, 'Could not save the video: refused', true],
    // A take cut short: what stopped it, then what of it went where.
    [{ kind: 'failed', error: new TakeFailure('disk full', { type: 'video/mp4', bytes: new Uint8Array(1) }, 9.8) }, 'Recording stopped: disk full', true],
    [{ kind: 'failed', error: new TakeFailure('disk full') }, 'Could not save the video: disk full', true],
    [
      { kind: 'saved', where: '/v/a.mp4', cut: { reason: 'disk full', seconds: 9.8 } },
      'The video stopped early (disk full); only its first 9 s were saved: /v/a.mp4',
      true,
    ],
    [{ kind: 'saved', where: '/v/a.mp4', cut: { reason: 'stuck', seconds: null } }, 'The video stopped early (stuck); only its start was saved: /v/a.mp4', true],
  ] as const)('save outcome %j', (outcome, text, error) => {
    expect(saveToast(i18n.t, outcome)).toEqual({ text, error });
  });
});

describe('messages', () => {
  it('shows the error, the toast and the warnings in this order', () => {
    const { container } = render(
      <Messages loadError="Could not load the file" audioFailed warningCount={3} toast={{ text: 'hi', id: 1 }} onDismissToast={() => {}} />,
    );
    expect([...container.children].map((e) => [e.className, e.textContent])).toEqual([
      ['message error', 'Could not load the file'],
      ['message error', 'The sound could not start. Press Play to try again.'],
      ['toast', 'hi'],
      ['message', 'Warnings in file: 3'],
    ]);
  });

  it('shows nothing without an error, a toast or warnings', () => {
    const { container } = render(<Messages loadError={null} warningCount={0} toast={null} onDismissToast={() => {}} />);
    expect(container.children).toHaveLength(0);
  });
});

describe('status line', () => {
  const reg = (id: string, offsets: number[]): Register => ({ id, name: { en: id, uk: `${id}-uk` }, reeds: offsets.map((offset) => ({ offset })) });
  const plan = (registers: Partial<Record<'R' | 'L', Register>>) => ({
    barBeat: (s: number) => ({ bar: Math.floor(s / 2) + 1, beat: (Math.floor(s / 0.5) % 4) + 1 }),
    registerAt: (hand: 'R' | 'L') => registers[hand],
  });
  const board = (modes: string[]) => ({
    leftHand: { kind: 'stradella', fingers: [], buttons: [], modes: modes.map((id) => ({ id, name: { en: `${id} bass` }, map: {} })) },
  });

  it('gives bar and beat, the loop, both registers and the mode, in order', () => {
    const { container } = render(
      <StatusLine
        plan={plan({ R: reg('master', [-12, 0, 0, 12]), L: reg('bass', [0]) })}
        instrument={board(['standard', 'free'])}
        position={5}
        leftModeId="free"
        loopRange={{ from: 5, to: 8 }}
        language="en"
      />,
    );
    const pills = [...container.querySelectorAll('.pill')];
    expect(pills.map((p) => [p.className, p.textContent])).toEqual([
      ['pill', 'Bar 3, beat 3'],
      ['pill loop', 'Loop: bars 5–8'],
      ['pill register', 'master'],
      ['pill register', 'bass'],
      ['pill accent', 'Mode: free bass'],
    ]);
    expect(pills[2].getAttribute('title')).toBe('Right-hand register');
    expect(pills[3].getAttribute('title')).toBe('Left-hand register');
    expect(pills[2].querySelector('svg.register-symbol')?.getAttribute('width')).toBe('16');
  });

  it.each([
    ['a single left-hand mode and no registers', ['standard'], {}, { from: 7 }, ['Bar 1, beat 1', 'Loop from bar 7 — choose the end']],
    ['only the left hand has a register', ['standard', 'free'], { L: reg('bass', [0]) }, null, ['Bar 1, beat 1', 'bass', 'Mode: standard bass']],
  ])('%s', (_name, modes, registers, loopRange, texts) => {
    const { container } = render(
      <StatusLine plan={plan(registers)} instrument={board(modes)} position={0} leftModeId="standard" loopRange={loopRange} language="en" />,
    );
    expect([...container.querySelectorAll('.pill')].map((p) => p.textContent)).toEqual(texts);
  });

  it('names registers in the interface language and an unknown mode as empty', () => {
    const { container } = render(
      <StatusLine plan={plan({ R: reg('master', [0]) })} instrument={board(['a', 'b'])} position={0} leftModeId="gone" loopRange={null} language="uk" />,
    );
    expect([...container.querySelectorAll('.pill')].map((p) => p.textContent).slice(1)).toEqual(['master-uk', 'Mode: ']);
  });

  it('the recording badge reads a filled circle and the word', () => {
    const { container } = render(<RecordingBadge show />);
    expect(container.textContent).toBe('● Recording');
  });
});

describe('banner', () => {
  const idle: BusyState = { playing: false, countdown: null, settingsOpen: false, openDialogOpen: false, libraryOpen: false };
  it('is never wanted on the desktop', () => {
    expect(bannerWanted(idle)).toBe(false);
  });
  it.each([
    [{}, true],
    [{ playing: true }, false],
    [{ countdown: 2 }, false],
    [{ settingsOpen: true }, false],
    [{ openDialogOpen: true }, false],
    [{ libraryOpen: true }, false],
  ])('where ads exist, %j gives %s', (busy, wanted) => {
    expect(bannerWanted({ ...idle, ...busy }, true)).toBe(wanted);
  });
});
