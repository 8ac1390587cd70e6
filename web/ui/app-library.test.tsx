// @vitest-environment jsdom
// The library from the App's side, as a browser page: the chip follows the status
// check, a piece opens with its title, a refused library withdraws the chip.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { i18n } from '../locales';
import { makeButtonAccordion } from '../instrument';
import { manifest, pack, score } from '../testing/package-fixtures';
import { FakeContext, asContext } from '../testing/fake-context';
import { engineFactory } from '../testing/fake-engine';
import { App } from './app';

vi.mock('../platform', async (original) => ({
  ...(await original<typeof import('../platform')>()),
  setAppFullscreen: vi.fn(async () => {}),
}));

beforeAll(() => {
  const c = new FakeContext();
  HTMLCanvasElement.prototype.getContext = (() => asContext(c)) as unknown as HTMLCanvasElement['getContext'];
});

const piece = pack({ manifest: manifest({ meta: { title: { en: 'Manifest title' } } }), instrument: makeButtonAccordion('B'), score: score([]) });

/** The service as the page sees it: an answer per path, with the status answers in turn. */
let statusAnswers: boolean[] = [];
let fileStatus = 200;
const fetchMock = vi.fn(async (url: string, _init?: RequestInit) => {
  if (url === '/api/app/library/status') return Response.json({ available: statusAnswers.shift() ?? false });
  if (url === '/api/app/library/list') return Response.json({ items: [{ id: 'p-1', title: 'Polka.brevpack', composer: 'Trad.' }], page: 1, pages: 1 });
  if (url === '/api/app/library/file') return fileStatus === 200 ? new Response(piece.slice().buffer as ArrayBuffer) : new Response(null, { status: fileStatus });
  return new Response(null, { status: 404 });
});

beforeEach(() => {
  fetchMock.mockClear();
  vi.stubGlobal('fetch', fetchMock);
  localStorage.clear();
  void i18n.changeLanguage('en');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const chip = () => screen.queryByRole('button', { name: 'Library' });

async function openLibrary() {
  render(<App createEngine={engineFactory().create} />);
  await waitFor(() => expect(chip()).not.toBeNull());
  await act(async () => void fireEvent.click(chip()!));
  await waitFor(() => expect(screen.getByText('Polka.brevpack')).toBeTruthy());
}

describe('the library in the App', () => {
  it('a piece opens from the library: the id goes back as given, the dialog closes and the piece shows', async () => {
    statusAnswers = [true];
    await openLibrary();
    const piece = screen.getByText('Polka.brevpack');
    piece.focus();
    await act(async () => void fireEvent.click(piece));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Manifest title'));
    expect(document.querySelector('.library-dialog')).toBeNull();
    // The keyboard is the page's again, for the shortcuts.
    expect(document.activeElement).toBe(document.body);
    const asked = fetchMock.mock.calls.find(([u]) => u === '/api/app/library/file');
    expect(JSON.parse(String(asked?.[1]?.body))).toEqual({ id: 'p-1' });
    // A browser page has no account section.
    fireEvent.click(screen.getByRole('button', { name: 'Settings' }));
    expect(document.querySelector('.settings-group.account')).toBeNull();
  });

  it.each([
    ['withdraws the chip when the check finds no library', [true, false], false],
    ['keeps it when the check finds it again', [true, true], true],
  ])('a refused file closes the dialog and %s', async (_name, answers, kept) => {
    statusAnswers = answers;
    fileStatus = 403;
    await openLibrary();
    await act(async () => void fireEvent.click(screen.getByText('Polka.brevpack')));
    await waitFor(() => expect(document.querySelector('.library-dialog')).toBeNull());
    await waitFor(() => expect(fetchMock.mock.calls.filter(([u]) => u === '/api/app/library/status')).toHaveLength(2));
    await waitFor(() => expect(!!chip()).toBe(kept));
    fileStatus = 200;
  });
});
