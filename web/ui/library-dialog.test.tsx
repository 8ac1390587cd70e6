// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { i18n } from '../locales';
import { LibraryError, type LibraryItem, type LibraryPage } from '../account';
import { LibraryDialog, byline, searchDelayMs } from './library-dialog';

const account = vi.hoisted(() => ({ libraryList: vi.fn(), libraryFile: vi.fn() }));
vi.mock('../account', async (actual) => ({ ...(await actual<typeof import('../account')>()), ...account }));

beforeAll(() => i18n.changeLanguage('en'));
beforeEach(() => {
  vi.useFakeTimers();
  account.libraryList.mockReset();
  account.libraryFile.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const items = (n: number): LibraryItem[] => Array.from({ length: n }, (_, i) => ({ id: i + 1, title: `Piece ${i + 1}` }));
const answer = (page: Partial<LibraryPage> = {}): LibraryPage => ({ items: items(2), page: 1, pages: 1, ...page });

/** A promise and the functions that settle it. */
function later<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

async function settle() {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
}

function open(list: (q: string, page: number) => LibraryPage | Promise<LibraryPage> = () => answer()) {
  account.libraryList.mockImplementation(async (q: string, page: number) => list(q, page));
  const props = { onClose: vi.fn(), onPiece: vi.fn(), onLocked: vi.fn() };
  render(<LibraryDialog {...props} />);
  return props;
}

const field = () => screen.getByRole('searchbox') as HTMLInputElement;
async function type(value: string, gapMs: number) {
  fireEvent.change(field(), { target: { value } });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(gapMs);
  });
}
const asked = () => account.libraryList.mock.calls.map(([q, page]) => [q, page]);

describe('search', () => {
  it('a word typed a letter at a time sends one request, once the typing stops', async () => {
    open();
    await settle();
    for (const word of ['w', 'wa', 'wal', 'walz']) await type(word, searchDelayMs - 50);
    expect(asked()).toEqual([['', 1]]);
    await type('walz', 50);
    expect(asked()).toEqual([['', 1], ['walz', 1]]);
    expect(document.activeElement).toBe(field());
  });

  it.each([
    ['on page 1 a space after the word asks nothing', 1, 'waltz ', []],
    ['on page 2 the same edit goes back to page 1', 2, 'waltz ', [['waltz', 1]]],
    ['a new word on page 3 asks for page 1', 3, 'polka', [['polka', 1]]],
  ])('%s', async (_name, startPage, edit, expected) => {
    open((_q, page) => answer({ page, pages: 5 }));
    await settle();
    await type('waltz', searchDelayMs);
    for (let p = 1; p < startPage; p++) {
      fireEvent.click(screen.getByLabelText('Next page'));
      await settle();
    }
    account.libraryList.mockClear();
    await type(edit, searchDelayMs);
    expect(asked()).toEqual(expected);
  });
});

describe('what the list shows', () => {
  it.each([
    ['an empty library', '', answer({ items: [] }), 'There are no pieces in the library yet.'],
    ['a search without results', 'zzz', answer({ items: [] }), 'Nothing found.'],
  ])('%s', async (_name, q, page, note) => {
    open(() => page);
    await settle();
    if (q) await type(q, searchDelayMs);
    expect(screen.getByText(note).className).toBe('library-note');
  });

  it.each([
    ['one page: no pager', 1, 1, null],
    ['page 2 of 5', 5, 2, 'Page 2 of 5'],
  ])('%s', async (_name, pages, goTo, text) => {
    open((_q, page) => answer({ page, pages }));
    await settle();
    for (let p = 1; p < goTo; p++) {
      fireEvent.click(screen.getByLabelText('Next page'));
      await settle();
    }
    const pager = document.querySelector('.library-pages');
    expect(pager?.querySelector('span')?.textContent ?? null).toBe(text);
    if (pager) expect((screen.getByLabelText('Previous page') as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    [{ composer: 'J. S. Bach', arranger: 'A. Smith' }, 'J. S. Bach · arr. A. Smith'],
    [{ arranger: 'A. Smith' }, 'arr. A. Smith'],
    [{ composer: 'J. S. Bach' }, 'J. S. Bach'],
    [{ composer: '', arranger: '' }, ''],
  ])('byline of %o', (parts, expected) => {
    expect(byline({ id: 1, title: 'x', ...parts }, 'arr.')).toBe(expected);
  });

  it('the previous page stays while the next loads, and the list is marked busy', async () => {
    const next = later<LibraryPage>();
    open((_q, page) => (page === 1 ? answer({ pages: 2 }) : next.promise));
    await settle();
    fireEvent.click(screen.getByLabelText('Next page'));
    await settle();
    expect(document.querySelector('.library-list')?.getAttribute('aria-busy')).toBe('true');
    expect(screen.getByText('Piece 1')).toBeTruthy();
    expect((screen.getByLabelText('Next page') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('failures and closing', () => {
  it.each([
    ['locked', true, null],
    ['signed-out', true, null],
    ['offline', false, 'Cannot reach the site. Check the internet and try again.'],
    ['failed', false, 'Could not load. Try again later.'],
  ] as const)('a list failing as %s', async (kind, locked, message) => {
    const props = open(() => Promise.reject(new LibraryError(kind)));
    await settle();
    expect(props.onLocked).toHaveBeenCalledTimes(locked ? 1 : 0);
    expect(document.querySelector('.library-note.error')?.textContent ?? null).toBe(message);
  });

  it('while a piece opens every item is disabled; a failure lets the user try again', async () => {
    const file = later<Uint8Array>();
    account.libraryFile.mockReturnValueOnce(file.promise);
    const props = open();
    await settle();
    fireEvent.click(screen.getByText('Piece 1'));
    expect(screen.getByText('Opening…')).toBeTruthy();
    fireEvent.click(screen.getByText('Piece 2'));
    expect(account.libraryFile.mock.calls).toEqual([[1]]);
    file.reject(new LibraryError('offline'));
    await settle();
    expect(screen.queryByText('Opening…')).toBeNull();
    account.libraryFile.mockResolvedValueOnce(new Uint8Array([7]));
    fireEvent.click(screen.getByText('Piece 2'));
    await settle();
    expect(props.onPiece).toHaveBeenCalledWith(new Uint8Array([7]), 'Piece 2');
  });

  it('Escape closes while a list request is under way; its late answer changes nothing', async () => {
    const first = later<LibraryPage>();
    const props = open(() => first.promise);
    await settle();
    expect(screen.getByText('Loading…')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(props.onClose).toHaveBeenCalledTimes(1);
    cleanup();
    first.reject(new LibraryError('signed-out'));
    await settle();
    expect(props.onLocked).not.toHaveBeenCalled();
  });
});
