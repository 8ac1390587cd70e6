import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeWorker } from '../testing/fake-worker';
import { documentTexts, smallPiece, zipTexts } from '../testing/hostile-packages';
import { readPackage } from './read';
import { replyTo, type ReadRequest } from './read-reply';

type Module = typeof import('./read-off-thread');
let m: Module;

beforeEach(async () => {
  vi.useFakeTimers();
  vi.stubGlobal('Worker', FakeWorker);
  FakeWorker.made = [];
  vi.resetModules();
  m = await import('./read-off-thread');
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const bytes = (title: string) => zipTexts(documentTexts(smallPiece(title)));

/** The worker answers its last request as the real one does. */
function answer(w: FakeWorker): void {
  const { id, bytes: b } = w.posted[w.posted.length - 1] as ReadRequest;
  for (const message of replyTo(id, () => readPackage(b))) w.send(message);
}

/** What the promise came to so far. */
function outcome(p: Promise<{ doc: { manifest: { meta: { title: Record<string, string> } } } }>) {
  const seen: { title?: string; error?: unknown } = {};
  p.then((r) => (seen.title = r.doc.manifest.meta.title.en), (error: unknown) => (seen.error = error));
  return seen;
}

describe('reading off the page thread', () => {
  it('answers a read and keeps the idle worker for the next', async () => {
    const first = outcome(m.readPackageOffThread(bytes('One')));
    answer(FakeWorker.made[0]);
    await vi.advanceTimersByTimeAsync(0);
    const second = outcome(m.readPackageOffThread(bytes('Two')));
    answer(FakeWorker.made[0]);
    await vi.advanceTimersByTimeAsync(m.readTimeLimitMs * 2);
    expect([first.title, second.title, FakeWorker.made.length, FakeWorker.made[0].terminated]).toEqual(['One', 'Two', 1, false]);
  });

  it('a newer read ends the one in progress at once, in a fresh worker', async () => {
    const old = outcome(m.readPackageOffThread(bytes('Old')));
    const newer = outcome(m.readPackageOffThread(bytes('New')));
    const [busy, fresh] = FakeWorker.made;
    expect([busy.terminated, fresh?.terminated]).toEqual([true, false]);
    answer(fresh);
    await vi.advanceTimersByTimeAsync(0);
    expect(old.error).toBeInstanceOf(m.ReadReplaced);
    expect(newer.title).toBe('New');
  });

  it('cancelPackageRead ends the read in progress, and only that', async () => {
    m.cancelPackageRead();
    const read = outcome(m.readPackageOffThread(bytes('One')));
    m.cancelPackageRead();
    await vi.advanceTimersByTimeAsync(0);
    expect(read.error).toBeInstanceOf(m.ReadReplaced);
    expect(FakeWorker.made.map((w) => w.terminated)).toEqual([true]);
  });

  it('a read past its time limit is a general failure, and the next read gets a fresh worker', async () => {
    const slow = outcome(m.readPackageOffThread(bytes('Slow')));
    await vi.advanceTimersByTimeAsync(m.readTimeLimitMs - 1);
    expect(slow).toEqual({});
    await vi.advanceTimersByTimeAsync(1);
    expect(slow.error).toBeInstanceOf(Error);
    expect(slow.error).not.toBeInstanceOf(m.ReadReplaced);
    expect(String(slow.error)).toMatch(/longer than/);
    expect(FakeWorker.made[0].terminated).toBe(true);
    const next = outcome(m.readPackageOffThread(bytes('Next')));
    answer(FakeWorker.made[1]);
    await vi.advanceTimersByTimeAsync(0);
    expect(next.title).toBe('Next');
  });

  it('a worker that dies fails its read, and the next read gets a fresh worker', async () => {
    const read = outcome(m.readPackageOffThread(bytes('One')));
    FakeWorker.made[0].fail('out of memory');
    await vi.advanceTimersByTimeAsync(0);
    expect(String(read.error)).toMatch(/out of memory/);
    const next = outcome(m.readPackageOffThread(bytes('Two')));
    answer(FakeWorker.made[1]);
    await vi.advanceTimersByTimeAsync(0);
    expect(next.title).toBe('Two');
  });
});
