// @vitest-environment jsdom
// Recording inside the whole App: it follows playing, not the settings changed on
// the way, and saving ends in one of three toasts.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '../locales';
import { makeButtonAccordion, soundOf } from '../instrument';
import { manifest, pack, score } from '../testing/package-fixtures';
import { installFakeCanvasContexts } from '../testing/fake-context';
import { engineFactory } from '../testing/fake-engine';
import type { FakeEngine } from '../testing/fake-engine';
import { App } from './app';
import { SETTINGS_STORAGE_KEY } from './settings';
import type { RecordingRoads } from './use-recording';
import { startVideoRecorder } from '../record/recorder';
import type { RecorderRoads } from '../record/recorder';
import { TakeFailure, startWorkerRecording } from '../record/worker-recorder';
import type { WorkerLike } from '../record/worker-recorder';
import { catchTakeSound } from '../record/take-sound';
import type { AudioTap, AudioTapPoint } from '../record/audio-tap';
import type { EncodingChoice } from '../record/encodings';
import type { VideoFile } from '../record/formats';
import type { ToWorker } from '../record/take-messages';

vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  setAppFullscreen: vi.fn(async () => {}),
}));

beforeAll(() => {
  installFakeCanvasContexts();
});
beforeEach(() => {
  localStorage.clear();
  void i18n.changeLanguage('en');
});
afterEach(() => cleanup());

const buttonB = makeButtonAccordion('B');
const pitches = soundOf(buttonB.rightHand, buttonB.rightHand.modes[0].id, 'R-r3-c7')?.pitches ?? [];
const songBytes = () =>
  pack({
    manifest: manifest({ meta: { title: { en: 'Recorded piece' } }, lengthTicks: 20 * 3840 }),
    instrument: buttonB,
    score: score([{ id: 1, hand: 'R', tick: 0, dur: 480, button: 'R-r3-c7', pitches, finger: 2 }]),
  });

const engineSound = { id: 'the engine sound' } as unknown as MediaStream;

/** Roads that record nothing: they keep every start and stop, and save with `save`. */
function roads(save: RecordingRoads['save']) {
  const starts: [string, MediaStream][] = [];
  let stops = 0;
  const r: RecordingRoads = {
    supported: () => true,
    prepare: () => {},
    start: (format, audio) => {
      starts.push([format, audio]);
      return { stop: async () => (stops++, new Blob(['video'], { type: 'video/mp4' })), failure: new Promise(() => {}) };
    },
    save,
  };
  return { r, starts, stops: () => stops };
}

async function mount(recording: RecordingRoads, stored: object = { record: true, recordFormat: 'landscape' }) {
  localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(stored));
  const engines = engineFactory((e: FakeEngine) => {
    e.audioStream = () => engineSound;
  });
  render(<App createEngine={engines.create} recording={recording} />);
  const input = document.querySelector('input[type="file"]') as HTMLInputElement;
  Object.defineProperty(input, 'files', { value: [new File([songBytes().slice()], 'a.brevpack')], configurable: true });
  await act(async () => {
    fireEvent.change(input);
  });
  await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Recorded piece'));
  return engines;
}

/** Every toast text shown from now on, in order. */
function watchToasts() {
  const texts: string[] = [];
  let last: Element | null = null;
  const observer = new MutationObserver(() => {
    const toast = document.querySelector('.toast');
    if (toast && toast !== last && toast.textContent) texts.push(toast.textContent);
    last = toast;
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true });
  return Object.assign(texts, { stop: () => observer.disconnect() });
}

async function togglePlay(to: 'Play' | 'Pause') {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: to === 'Pause' ? 'Play' : 'Pause' }));
  });
  await waitFor(() => expect(screen.getByRole('button', { name: to })).toBeTruthy());
}

async function openPanel() {
  await act(async () => {
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
  });
}

describe('recording in the App', () => {
  it.each([
    ['saved', async () => '/home/ana/Brevino 2026-03-05 14-07-09.mp4', 'Video saved: /home/ana/Brevino 2026-03-05 14-07-09.mp4', 'toast'],
    ['cancelled', async () => null, 'The video was not saved', 'toast'],
    ['failed', () => Promise.reject(new Error('forbidden path')), 'Could not save the video: forbidden path', 'toast error'],
    ['failed with a bare text', () => Promise.reject('Command plugin:fs|write_file not allowed by ACL'), 'Could not save the video: Command plugin:fs|write_file not allowed by ACL', 'toast error'],
  ])('%s: the toast says so', async (_what, save, text, className) => {
    const { r, starts } = roads(save);
    await mount(r);
    await togglePlay('Pause');
    expect(starts).toEqual([['landscape', engineSound]]);
    expect(document.querySelector('.rec')?.textContent).toBe('● Recording');
    await togglePlay('Play');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(text));
    expect(screen.getByRole('status').className).toBe(className);
  });

  it('turning recording off and changing the shape while playing change nothing until playing stops', async () => {
    const saved: unknown[] = [];
    const { r, starts, stops } = roads(async (b) => (saved.push(b), '/tmp/v.mp4'));
    await mount(r);
    await togglePlay('Pause');
    await openPanel();
    await act(async () => {
      fireEvent.change(screen.getByRole('combobox', { name: 'Video shape (Full HD)' }), { target: { value: 'portrait' } });
    });
    await act(async () => {
      fireEvent.click(screen.getByRole('checkbox', { name: 'Record a video while playing' }));
    });
    expect(JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!)).toMatchObject({ record: false, recordFormat: 'portrait' });
    expect([starts.length, stops()]).toEqual([1, 0]);
    await togglePlay('Play');
    await waitFor(() => expect(saved.length).toBe(1));
    expect([starts, stops()]).toEqual([[['landscape', engineSound]], 1]);
  });

  it('with recording off, playing records nothing and shows no badge', async () => {
    const { r, starts } = roads(async () => '/tmp/v.mp4');
    await mount(r, { record: false });
    await togglePlay('Pause');
    expect(document.querySelector('.rec')).toBeNull();
    await togglePlay('Play');
    expect(starts).toEqual([]);
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('a recorder that cannot start is reported when it fails, and playing goes on', async () => {
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: () => {
        throw new Error('no canvas');
      },
      save: async () => null,
    };
    const engines = await mount(r);
    await togglePlay('Pause');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Could not save the video: no canvas'));
    expect(engines.last.playing).toBe(true);
  });

  it.each([
    ['fails to start', () => Promise.resolve(new Error('the encoders refused'))],
    ['fails on the way', () => new Promise((resolve) => setTimeout(() => resolve(new Error('the encoders refused')), 30))],
  ])('a take that %s is told at once, while playing goes on, and pausing then saves nothing', async (_what, failure) => {
    let saves = 0;
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: () => ({ stop: async () => new Blob(['x'], { type: 'video/mp4' }), failure: failure() }),
      save: async () => (saves++, '/tmp/v.mp4'),
    };
    const engines = await mount(r);
    await togglePlay('Pause');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Could not save the video: the encoders refused'));
    expect(screen.getByRole('status').className).toBe('toast error');
    expect(engines.last.playing).toBe(true);
    // Nothing is being recorded, so nothing says it is.
    expect(document.querySelector('.rec')).toBeNull();
    await togglePlay('Play');
    expect(saves).toBe(0);
  });

  it.each([
    ['on the way', false, 9.8, 'The video stopped early (No space left on device); only its first 9 s were saved: /tmp/kept.mp4'],
    ['after the pause', true, 9.8, 'The video stopped early (No space left on device); only its first 9 s were saved: /tmp/kept.mp4'],
    ['on the way, its length not known', false, null, 'The video stopped early (No space left on device); only its start was saved: /tmp/kept.mp4'],
  ])('a take whose writing fails %s is told as cut, the badge off at once, and what of it plays is offered and told as a part', async (_what, afterPause, seconds, savedText) => {
    const kept = { type: 'video/mp4', bytes: new Uint8Array([1, 2, 3]) };
    const failure = new TakeFailure('No space left on device', kept, seconds);
    const toasts = watchToasts();
    let fail: (e: unknown) => void = () => {};
    const saved: unknown[] = [];
    let chosen: (where: string) => void = () => {};
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: () => ({
        stop: () => (afterPause ? Promise.reject(failure) : new Promise(() => {})),
        failure: new Promise((resolve) => (fail = resolve)),
      }),
      save: (video) => {
        saved.push(video);
        return new Promise((resolve) => (chosen = resolve));
      },
    };
    const engines = await mount(r);
    await togglePlay('Pause');
    expect(document.querySelector('.rec')?.textContent).toBe('● Recording');
    if (!afterPause) await act(async () => fail(failure));
    else await togglePlay('Play');
    // Nothing more is recorded: the badge goes with the failure, while playing may go on.
    expect(document.querySelector('.rec')).toBeNull();
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Recording stopped: No space left on device'));
    expect(screen.getByRole('status').className).toBe('toast error');
    await waitFor(() => expect(saved).toEqual([kept]));
    act(() => chosen('/tmp/kept.mp4'));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(savedText));
    expect(screen.getByRole('status').className).toBe('toast error');
    expect(document.querySelector('.rec')).toBeNull();
    expect(engines.last.playing).toBe(!afterPause);
    if (!afterPause) {
      // The pause of that run saves nothing more and tells nothing more.
      await togglePlay('Play');
      expect(saved).toEqual([kept]);
    }
    expect(toasts.filter((t) => t.startsWith('Video saved'))).toEqual([]);
    toasts.stop();
  });

  it('while the take is finished after the pause the badge says so, and it is gone before the save asks where', async () => {
    let finish: () => void = () => {};
    const badges: (string | null)[] = [];
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: () => ({
        stop: () => new Promise((resolve) => (finish = () => resolve(new Blob(['x'], { type: 'video/mp4' })))),
        failure: new Promise(() => {}),
      }),
      save: async () => (badges.push(document.querySelector('.rec')?.textContent ?? null), '/tmp/v.mp4'),
    };
    await mount(r);
    await togglePlay('Pause');
    await togglePlay('Play');
    expect(document.querySelector('.rec')?.textContent).toBe('● Finishing the video…');
    await act(async () => finish());
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Video saved: /tmp/v.mp4'));
    expect(badges).toEqual([null]);
    expect(document.querySelector('.rec')).toBeNull();
  });

  type Ending = (finish: (video: VideoFile) => void, fail: (error: unknown) => void) => void;
  it.each<[string, string, Ending]>([
    ['is whole', 'Video saved: /tmp/v.mp4', (finish) => finish({ type: 'video/mp4', bytes: new Uint8Array([1]) })],
    [
      'fails, with a start that plays',
      'The video stopped early (No space left on device); only its first 4 s were saved: /tmp/v.mp4',
      (_, fail) => fail(new TakeFailure('No space left on device', { type: 'video/mp4', bytes: new Uint8Array([2]) }, 4.2)),
    ],
    ['fails', 'Could not save the video: No space left on device', (_, fail) => fail(new Error('No space left on device'))],
  ])('a take whose type is known is asked about at once, the badge staying until it %s', async (what, toast, end) => {
    let finish: (video: VideoFile) => void = () => {};
    let fail: (e: unknown) => void = () => {};
    const badges: (string | null)[] = [];
    const written: unknown[] = [];
    let answer: (where: string) => void = () => {};
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: () => ({
        type: Promise.resolve('video/mp4'),
        stop: () => new Promise((resolve, reject) => ((finish = resolve), (fail = reject))),
        failure: new Promise(() => {}),
      }),
      save: async (video) => {
        badges.push(document.querySelector('.rec')?.textContent ?? null);
        await new Promise<string>((resolve) => (answer = resolve));
        if (!('file' in video)) throw new Error('not pending');
        written.push(await video.file);
        return '/tmp/v.mp4';
      },
    };
    await mount(r);
    await togglePlay('Pause');
    await togglePlay('Play');
    await waitFor(() => expect(badges).toEqual(['● Finishing the video…']));
    await act(async () => end(finish, fail));
    expect(document.querySelector('.rec')).toBeNull();
    // A failure is told while the dialog is still open.
    const told = what === 'fails' ? 'Could not save the video: No space left on device' : 'Recording stopped: No space left on device';
    if (what !== 'is whole') await waitFor(() => expect(screen.getByRole('status').textContent).toBe(told));
    act(() => answer('/tmp/v.mp4'));
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe(toast));
    expect(written.length).toBe(what === 'fails' ? 0 : 1);
  });

  it('a muxer that cannot start in the recording worker ends the take as failed, while playing goes on', async () => {
    const worker: WorkerLike = {
      onmessage: null,
      onerror: null,
      terminate() {},
      postMessage(m: ToWorker) {
        // What the worker tells when its muxer's start rejects.
        if (m.type === 'start') setTimeout(() => worker.onmessage?.({ data: { type: 'failed', message: 'the muxer cannot start' } } as MessageEvent), 5);
      },
    };
    const tap: AudioTap = { listen: async (l) => l.first(0), stop: async () => {} };
    const point = { context: { sampleRate: 48000, currentTime: 1 }, node: {}, heardTime: () => 1 } as unknown as AudioTapPoint;
    const recorderRoads: RecorderRoads = {
      choose: async () => ({ type: 'video/mp4' }) as EncodingChoice,
      sound: (p, from) => catchTakeSound(p, from, async () => tap),
      codec: (choice, target, p, sound) => startWorkerRecording(choice, target, p, sound, () => worker),
      media: () => {
        throw new Error('not this road');
      },
      webCodecs: () => true,
      mediaRecorder: () => false,
    };
    let saves = 0;
    const r: RecordingRoads = {
      supported: () => true,
      prepare: () => {},
      start: (format, audio) => startVideoRecorder(format, audio, point, recorderRoads),
      save: async () => (saves++, '/tmp/v.mp4'),
    };
    const engines = await mount(r);
    await togglePlay('Pause');
    await waitFor(() => expect(screen.getByRole('status').textContent).toBe('Could not save the video: the muxer cannot start'));
    expect(screen.getByRole('status').className).toBe('toast error');
    expect(engines.last.playing).toBe(true);
    await togglePlay('Play');
    expect(saves).toBe(0);
  });
});
