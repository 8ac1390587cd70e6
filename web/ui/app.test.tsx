// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '../locales';
import type { Instrument, ScoreEvent } from '../package';
import { makeButtonAccordion, makePianoAccordion, soundOf } from '../instrument';
import { manifest, pack, score, zip } from '../testing/package-fixtures';
import { FakeContext, installFakeCanvasContexts } from '../testing/fake-context';
import { App } from './app';
import { largestPackageBytes, titleFromFileName } from './use-song';
import { SETTINGS_STORAGE_KEY, captionTextLimit } from './settings';
import { engineFactory } from '../testing/fake-engine';
import { buildPlan } from '../plan';

vi.mock('../plan', async (original) => {
  const real = await original<typeof import('../plan')>();
  return { ...real, buildPlan: vi.fn(real.buildPlan) };
});
const planBuilder = vi.mocked(buildPlan);

vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  setAppFullscreen: vi.fn(async () => {}),
}));

// Every canvas, the stage's and the cached pictures', draws into a recording context.
let contexts = new Map<HTMLCanvasElement, FakeContext>();
beforeAll(() => {
  contexts = installFakeCanvasContexts();
});

let nextId = 1;
/** An event that sounds what the instrument's first mode gives the button. */
function press(instrument: Instrument, hand: 'R' | 'L', tick: number, button: string, more: Partial<ScoreEvent> = {}): ScoreEvent {
  const board = hand === 'R' ? instrument.rightHand : instrument.leftHand;
  const pitches = soundOf(board, board.modes[0].id, button)?.pitches ?? [];
  return { id: nextId++, hand, tick, dur: 480, button, pitches, finger: 2, ...more };
}

const buttonB = makeButtonAccordion('B');
const buttonC = makeButtonAccordion('C');
const piano = makePianoAccordion();
const title = { en: 'Little waltz', de: 'Kleiner Walzer' };

function songBytes(opts: { variants?: Instrument[]; fingerless?: number; length?: number } = {}) {
  const events = [press(buttonB, 'R', 0, 'R-r3-c7'), press(buttonB, 'L', 0, 'L-r2-c11')];
  for (let i = 0; i < (opts.fingerless ?? 0); i++) events.push(press(buttonB, 'R', 960 * (i + 1), 'R-r3-c7', { finger: null }));
  const variants = (opts.variants ?? []).map((instrument) => ({
    instrument,
    score: score([press(instrument, 'R', 0, instrument === piano ? 'R-k60' : 'R-r3-c7')]),
  }));
  const more = variants.length > 0 ? { 'variants.json': variants } : {};
  return pack({ manifest: manifest({ meta: { title }, lengthTicks: opts.length ?? 4 * 3840 }), instrument: buttonB, score: score(events) }, more);
}

function invalidBytes(errors: number) {
  const events = [press(buttonB, 'R', 0, 'R-r3-c7', { finger: null })];
  for (let i = 0; i < errors; i++) events.push(press(buttonB, 'R', 960 * (i + 1), 'R-r3-c7', { dur: 0 }));
  return pack({ manifest: manifest(), instrument: buttonB, score: score(events) });
}

let served: Record<string, Uint8Array | 'fail' | 404> = {};
const fetchMock = vi.fn(async (url: string) => {
  const body = served[url];
  if (body === undefined || body === 404) return new Response(null, { status: 404 });
  if (body === 'fail') throw new TypeError('network down');
  return new Response(body.slice().buffer as ArrayBuffer, { status: 200 });
});

beforeEach(() => {
  served = {};
  fetchMock.mockClear();
  vi.stubGlobal('fetch', fetchMock);
  localStorage.clear();
  void i18n.changeLanguage('en');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function mount(storedSettings?: object) {
  if (storedSettings) localStorage.setItem(SETTINGS_STORAGE_KEY, JSON.stringify(storedSettings));
  const engines = engineFactory();
  const view = render(<App createEngine={engines.create} />);
  return { engines, view };
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const demoSelect = () => screen.getByRole('combobox', { name: 'Demo' }) as HTMLSelectElement;
const fileInput = () => document.querySelector('input[type="file"]') as HTMLInputElement;

async function chooseDemo(name: string) {
  await act(async () => {
    fireEvent.change(demoSelect(), { target: { value: name } });
  });
}

async function chooseFile(file: File) {
  const input = fileInput();
  Object.defineProperty(input, 'files', { value: [file], configurable: true });
  await act(async () => {
    fireEvent.change(input);
  });
}

const file = (bytes: Uint8Array | string, name: string) => new File([typeof bytes === 'string' ? bytes : bytes.slice()], name);

describe('titleFromFileName', () => {
  it.each([
    ['Waltz.brevpack', 'Waltz'],
    ['Waltz.BREVPACK', 'Waltz'],
    ['Waltz.BrevPack', 'Waltz'],
    ['my.brevpack.brevpack', 'my.brevpack'],
    ['.brevpack', ''],
    ['Waltz.zip', 'Waltz.zip'],
    ['brevpack', 'brevpack'],
  ])('%s → "%s"', (name, want) => {
    expect(titleFromFileName(name)).toBe(want);
  });
});

describe('opening songs', () => {
  it('starts empty, with the product name as its title and no footer', () => {
    mount();
    expect(heading()).toBe('Brevino');
    expect(screen.getByText('Open an .brevpack file or start a demo')).toBeTruthy();
    expect(document.querySelector('footer.transport')).toBeNull();
  });

  it('a demo is fetched under ./demo/ and shown with its title and instrument', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    mount();
    await chooseDemo('ode-to-joy');
    expect(fetchMock).toHaveBeenCalledWith('./demo/ode-to-joy.brevpack', undefined);
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    expect(document.querySelector('.subtitle')?.textContent).toBe('Button accordion, B-griff');
    expect(document.querySelector('footer.transport')).not.toBeNull();
    expect(demoSelect().value).toBe('');
    // The title follows a change of language at once.
    await act(async () => {
      await i18n.changeLanguage('de');
    });
    expect(heading()).toBe('Kleiner Walzer');
  });

  it('a broken file keeps the open song, shows the error and keeps the warnings count', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes({ fingerless: 3 });
    const { engines } = mount();
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    expect(screen.getByText('Warnings in file: 3')).toBeTruthy();
    const loads = engines.last.loads;
    await chooseFile(file('not a zip at all', 'broken.brevpack'));
    await waitFor(() => expect(document.querySelector('.message.error')?.textContent).toBe('This is not an .brevpack file'));
    expect(heading()).toBe('Little waltz');
    expect(screen.getByText('Warnings in file: 3')).toBeTruthy();
    expect(engines.last.loads).toBe(loads);
    // The next good load removes the message.
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(document.querySelector('.message.error')).toBeNull());
  });

  it.each([
    ['an invalid package counts its error-level issues', () => ({ bytes: invalidBytes(5) }), 'The file contains errors (5)'],
    ['a package without its score', () => ({ bytes: zip({ 'manifest.json': manifest(), 'instrument.json': buttonB }) }), 'The file is damaged: data is missing'],
    ['an empty file', () => ({ bytes: new Uint8Array(0) }), 'This is not an .brevpack file'],
  ])('%s', async (_name, make, message) => {
    mount();
    await chooseFile(file(make().bytes, 'x.brevpack'));
    await waitFor(() => expect(document.querySelector('.message.error')?.textContent).toBe(message));
    expect(heading()).toBe('Brevino');
    expect(screen.queryByText('Open an .brevpack file or start a demo')).toBeNull();
  });

  it.each([
    ['a demo that is not found', 404],
    ['a demo fetch that fails', 'fail'],
  ] as const)('%s reports "Could not load the file"', async (_name, outcome) => {
    served['./demo/piano-accordion-demo.brevpack'] = outcome;
    mount();
    await chooseDemo('piano-accordion-demo');
    await waitFor(() => expect(document.querySelector('.message.error')?.textContent).toBe('Could not load the file'));
  });

  it('a file that cannot be read reports "Could not load the file"', async () => {
    mount();
    const unreadable = file('x', 'x.brevpack');
    unreadable.arrayBuffer = () => Promise.reject(new DOMException('gone', 'NotReadableError'));
    await chooseFile(unreadable);
    await waitFor(() => expect(document.querySelector('.message.error')?.textContent).toBe('Could not load the file'));
  });

  it('a file larger than any package is refused without being read', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    mount();
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    const huge = file('x', 'huge.brevpack');
    Object.defineProperty(huge, 'size', { value: largestPackageBytes + 1 });
    const read = vi.fn(() => Promise.resolve(new ArrayBuffer(0)));
    huge.arrayBuffer = read;
    await chooseFile(huge);
    await waitFor(() => expect(document.querySelector('.message.error')?.textContent).toBe('Could not load the file'));
    expect(read).not.toHaveBeenCalled();
    expect(heading()).toBe('Little waltz');
  });

  it('a piece whose plan cannot be built says it could not load, shows no stage, and the next piece clears the message', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    mount();
    planBuilder.mockImplementation(() => {
      throw new TypeError('no sound for a button');
    });
    try {
      await chooseDemo('ode-to-joy');
      await waitFor(() => expect(heading()).toBe('Little waltz'));
    } finally {
      planBuilder.mockReset();
      planBuilder.mockImplementation((await vi.importActual<typeof import('../plan')>('../plan')).buildPlan);
    }
    expect(document.querySelector('.message.error')?.textContent).toBe('Could not load the file');
    expect(document.querySelector('canvas.stage-canvas')).toBeNull();
    expect(document.querySelector('footer.transport')).toBeNull();
    await chooseFile(file(songBytes(), 'Waltz.brevpack'));
    await waitFor(() => expect(document.querySelector('footer.transport')).not.toBeNull());
    expect(document.querySelector('.message.error')).toBeNull();
  });

  it.each([
    ['the Demo list', () => demoSelect(), () => chooseDemo('ode-to-joy')],
    ['the file chooser', () => fileInput(), () => chooseFile(file(songBytes(), 'Waltz.brevpack'))],
  ])('a piece chosen in %s gives the keyboard back to the page: Space plays at once', async (_name, list, choose) => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    mount();
    list().focus();
    // While the list has the focus its keys are its own.
    const space = () => fireEvent.keyDown(document.activeElement!, { code: 'Space', key: ' ', bubbles: true, cancelable: true });
    expect(space()).toBe(true);
    await choose();
    await waitFor(() => expect(document.querySelector('footer.transport')).not.toBeNull());
    expect(document.activeElement).toBe(document.body);
    await act(async () => void space());
    await waitFor(() => expect(screen.getByRole('button', { name: 'Pause' })).toBeTruthy());
  });

  it('the same demo chosen twice loads twice', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    const { engines } = mount();
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    const loads = engines.last.loads;
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(engines.last.loads).toBe(loads + 1));
    // The account check at mount asks the service too; only the demo's fetches count here.
    expect(fetchMock.mock.calls.filter(([url]) => url === './demo/ode-to-joy.brevpack')).toHaveLength(2);
  });

  it('the same file chosen twice loads twice, the input cleared after each choice', async () => {
    const { engines } = mount();
    const f = file(songBytes(), 'Waltz.brevpack');
    await chooseFile(f);
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    expect(fileInput().value).toBe('');
    const loads = engines.last.loads;
    await chooseFile(f);
    await waitFor(() => expect(engines.last.loads).toBe(loads + 1));
  });
});

describe('caption title', () => {
  const recording = { record: true, caption: true, siteName: '  me.example ' };
  const drawnTexts = () => [...contexts.values()].flatMap((c) => c.ops.filter((o) => o.op === 'fillText').map((o) => o.args[0]));

  beforeEach(() => contexts.clear());

  it('a file gives its name without the extension, whatever its case', async () => {
    mount(recording);
    await chooseFile(file(songBytes(), 'My Song.BREVPACK'));
    await waitFor(() => expect(drawnTexts()).toContain('My Song'));
    expect(drawnTexts()).toContain('me.example');
    expect(drawnTexts()).not.toContain('Little waltz');
  });

  it('a demo gives the manifest title in the language of the moment, and keeps it', async () => {
    served['./demo/ode-to-joy.brevpack'] = songBytes();
    await i18n.changeLanguage('de');
    mount(recording);
    await chooseDemo('ode-to-joy');
    await waitFor(() => expect(drawnTexts()).toContain('Kleiner Walzer'));
    contexts.clear();
    await act(async () => {
      await i18n.changeLanguage('en');
    });
    expect(heading()).toBe('Little waltz');
    // The caption was taken at load time: a changed caption would change the redraw key and be drawn.
    await new Promise((r) => setTimeout(r, 100));
    expect(drawnTexts()).not.toContain('Little waltz');
  });

  it('a stored site name of a megabyte and a file name far past any real one are drawn cut to their bound', async () => {
    mount({ ...recording, siteName: 's'.repeat(1 << 20) });
    await chooseFile(file(songBytes(), `${'n'.repeat(5000)}.brevpack`));
    await waitFor(() => expect(drawnTexts()).toContain('n'.repeat(captionTextLimit)));
    expect(drawnTexts()).toContain('s'.repeat(captionTextLimit));
    expect(Math.max(...drawnTexts().map((t) => String(t).length))).toBe(captionTextLimit);
  });

  it('no caption is drawn unless recording and the caption are both on', async () => {
    mount({ record: false, caption: true });
    await chooseFile(file(songBytes(), 'My Song.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    await new Promise((r) => setTimeout(r, 100));
    expect(drawnTexts()).not.toContain('My Song');
  });
});

describe('variants', () => {
  async function openSettings() {
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    });
  }
  const instrumentSelect = () => screen.queryByRole('combobox', { name: 'Instrument' }) as HTMLSelectElement | null;

  it('a song without variants shows no instrument select', async () => {
    mount();
    await chooseFile(file(songBytes(), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    await openSettings();
    expect(instrumentSelect()).toBeNull();
  });

  it('two variants give three options, the song\'s own instrument first', async () => {
    mount();
    await chooseFile(file(songBytes({ variants: [piano, buttonC] }), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    await openSettings();
    const options = [...instrumentSelect()!.options].map((o) => [o.value, o.textContent]);
    expect(options).toEqual([
      ['0', 'Button accordion, B-griff'],
      ['1', 'Piano accordion'],
      ['2', 'Button accordion, C-griff'],
    ]);
  });

  it('switching the variant while playing stops, returns to 0 and keeps the tempo', async () => {
    const { engines } = mount();
    await chooseFile(file(songBytes({ variants: [piano] }), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    const e = engines.last;
    fireEvent.change(screen.getByRole('slider', { name: 'Tempo' }), { target: { value: '50' } });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Play' }));
    });
    await waitFor(() => expect(screen.getByRole('button', { name: 'Pause' })).toBeTruthy());
    fireEvent.change(screen.getByRole('slider', { name: 'Position' }), { target: { value: '3' } });
    expect(document.querySelector('.timeline span')?.textContent).toBe('0:03');
    const loads = e.loads;
    await openSettings();
    await act(async () => {
      fireEvent.change(instrumentSelect()!, { target: { value: '1' } });
    });
    expect(e.loads).toBe(loads + 1);
    expect(e.playing).toBe(false);
    expect(screen.getByRole('button', { name: 'Play' })).toBeTruthy();
    expect(document.querySelector('.timeline span')?.textContent).toBe('0:00');
    expect(document.querySelector('.subtitle')?.textContent).toBe('Piano accordion');
    expect(document.querySelector('button.rate')?.textContent).toBe('50%');
    expect(e.rate).toBe(0.5);
  });
});

describe('footer', () => {
  it('the rate button reads the tempo, is highlighted away from 100 % and resets it', async () => {
    const { engines } = mount();
    await chooseFile(file(songBytes(), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    const rate = () => document.querySelector('button.rate') as HTMLButtonElement;
    expect(rate().className).toBe('rate');
    expect(rate().textContent).toBe('100%');
    fireEvent.change(screen.getByRole('slider', { name: 'Tempo' }), { target: { value: '150' } });
    expect(rate().className).toBe('rate on');
    expect(rate().textContent).toBe('150%');
    fireEvent.click(rate());
    expect(rate().textContent).toBe('100%');
    expect(engines.last.rate).toBe(1);
  });

  it('the metronome and count-in toggles flip their settings', async () => {
    mount();
    await chooseFile(file(songBytes(), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    const metronome = screen.getByRole('button', { name: 'Metronome' });
    fireEvent.click(metronome);
    expect(metronome.className).toBe('toggle on');
    expect(metronome.getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByText('1·2·3'));
    const stored = JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!);
    expect(stored.metronome).toBe(true);
    expect(stored.countIn).toBe(true);
  });
});

describe('the zoom area', () => {
  const stored = () => JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!).zoomAreas;
  async function openPanel() {
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    });
  }

  it('choosing without a stored area stores the default under the instrument and view', async () => {
    mount();
    await chooseFile(file(songBytes(), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    await openPanel();
    const choose = screen.getByRole('button', { name: 'Choose area…' }) as HTMLButtonElement;
    expect(choose.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Full screen while playing' }));
    expect(choose.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(choose);
    });
    expect(document.querySelector('.settings')).toBeNull();
    expect(document.querySelector('.zoom-select')).not.toBeNull();
    expect(stored()).toEqual({ 'button-accordion-b|front': { x: 0.5, y: 0.5, w: 0.4 } });
    // The zoom bar's reset removes the key; done closes the editor.
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    });
    expect(stored()).toEqual({});
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    });
    expect(document.querySelector('.zoom-select')).toBeNull();
  });

  it('switching full-screen play off ends the choice', async () => {
    mount({ immersive: true });
    await chooseFile(file(songBytes(), 'a.brevpack'));
    await waitFor(() => expect(heading()).toBe('Little waltz'));
    await openPanel();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Choose area…' }));
    });
    expect(document.querySelector('.zoom-select')).not.toBeNull();
    await openPanel();
    await act(async () => {
      fireEvent.click(screen.getByRole('checkbox', { name: 'Full screen while playing' }));
    });
    expect(document.querySelector('.zoom-select')).toBeNull();
  });
});
