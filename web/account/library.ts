// The online piece library: every call carries a fresh access token in the shell and
// is tried once more after a refused token.

import { largestPackageBytes } from '../package';
import { accountPost, answerObject, getAccessToken } from './client';
import { accountHost } from './host';

export type LibraryErrorKind = 'offline' | 'signed-out' | 'locked' | 'failed';

export class LibraryError extends Error {
  readonly kind: LibraryErrorKind;
  constructor(kind: LibraryErrorKind, options?: ErrorOptions) {
    super(kind, options);
    this.name = 'LibraryError';
    this.kind = kind;
  }
}

export const isLibraryError = (e: unknown): e is LibraryError => e instanceof LibraryError;

export async function libraryCall(name: string, fields: Record<string, unknown> = {}): Promise<Response> {
  const inShell = accountHost().inShell;
  for (let attempt = 1; ; attempt++) {
    let token: string | undefined;
    if (inShell) {
      try {
        token = await getAccessToken(attempt > 1);
      } catch (e) {
        throw new LibraryError('offline', { cause: e });
      }
      if (token === undefined) throw new LibraryError('signed-out');
    }
    let response: Response;
    try {
      response = await accountPost(`/api/app/library/${name}`, inShell ? { token, ...fields } : { ...fields });
    } catch (e) {
      throw new LibraryError('offline', { cause: e });
    }
    if (response.status === 401 && inShell && attempt === 1) continue;
    if (response.status === 401) throw new LibraryError(inShell ? 'signed-out' : 'locked');
    if (response.status === 403) throw new LibraryError('locked');
    if (!response.ok) throw new LibraryError('failed');
    return response;
  }
}

export async function libraryStatus(): Promise<boolean> {
  try {
    const a = await answerObject(await libraryCall('status'));
    return a.available === true;
  } catch {
    return false;
  }
}

export interface LibraryItem {
  /** Sent back as the service gave it. */
  id: string | number;
  title: string;
  composer?: string;
  arranger?: string;
  instruments?: string;
}

export interface LibraryPage {
  items: LibraryItem[];
  page: number;
  pages: number;
}

const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

function itemOf(raw: unknown): LibraryItem | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.id !== 'string' && typeof r.id !== 'number') return null;
  const item: LibraryItem = { id: r.id, title: text(r.title) ?? '' };
  for (const key of ['composer', 'arranger', 'instruments'] as const) {
    const value = text(r[key]);
    if (value !== undefined) item[key] = value;
  }
  return item;
}

/** A list answer without a list of items or a number of pages is a failed request. */
export function libraryPageOf(answer: Record<string, unknown>, asked: number): LibraryPage {
  const { items, pages, page } = answer;
  if (!Array.isArray(items) || typeof pages !== 'number' || !Number.isFinite(pages)) throw new LibraryError('failed');
  return {
    items: items.map(itemOf).filter((i): i is LibraryItem => i !== null),
    page: typeof page === 'number' && Number.isFinite(page) ? page : asked,
    pages,
  };
}

export async function libraryList(q: string, page: number): Promise<LibraryPage> {
  const answer = await answerObject(await libraryCall('list', { q, page }));
  return libraryPageOf(answer, page);
}

/** Reads a body up to `limit` bytes; a larger one is cut off and refused. */
export async function readBounded(response: Response, limit: number): Promise<Uint8Array> {
  const announced = Number(response.headers.get('Content-Length') ?? NaN);
  if (announced > limit) {
    await response.body?.cancel().catch(() => undefined);
    throw new LibraryError('failed');
  }
  const reader = response.body?.getReader();
  if (!reader) return new Uint8Array(0);
  const chunks: Uint8Array[] = [];
  let total = 0;
  for (;;) {
    let part: ReadableStreamReadResult<Uint8Array>;
    try {
      part = await reader.read();
    } catch (e) {
      throw new LibraryError('offline', { cause: e });
    }
    if (part.done) break;
    total += part.value.byteLength;
    if (total > limit) {
      await reader.cancel().catch(() => undefined);
      throw new LibraryError('failed');
    }
    chunks.push(part.value);
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const c of chunks) {
    bytes.set(c, at);
    at += c.byteLength;
  }
  return bytes;
}

export async function libraryFile(id: string | number): Promise<Uint8Array> {
  return readBounded(await libraryCall('file', { id }), largestPackageBytes);
}
