// readPackage in a worker of our own origin, so that no package, however
// hostile, freezes the page while it is read. One read at a time: a newer read,
// or cancelPackageRead, ends the one in progress by terminating its worker, so
// a package that is still being read never holds up the next one; a read that
// passes its time limit ends the same way, as a general failure. An idle
// worker is kept for the next read. Where there are no workers (unit tests)
// the read runs on the calling thread.
import { readPackage, type ReadResult } from './read';
import { ReplyAssembly, type ReadMessage } from './read-reply';

/**
 * The longest a read may take. In the window, on two processors kept busy by
 * other work, the largest real pieces (a dense four-minute piece with 64
 * arrangements, 10,000 presses with 8) took 15 s to 38 s to read; a file
 * refused by a bound, a second or less. Two minutes leave room beyond that,
 * while a read that never ends still ends; the page stays usable meanwhile,
 * and a newer open ends a read at once.
 */
export const readTimeLimitMs = 120_000;

/** The read was ended by a newer one or by cancelPackageRead; nobody waits for its outcome. */
export class ReadReplaced extends Error {}

interface Read {
  id: number;
  resolve(result: ReadResult): void;
  reject(error: unknown): void;
  assembly: ReplyAssembly;
  timer: ReturnType<typeof setTimeout>;
}

let worker: Worker | undefined;
let nextId = 0;
let current: Read | undefined;

/** Ends the read in progress, if any, with the error; its worker goes with it. */
function end(error: unknown): void {
  const read = current;
  if (!read) return;
  current = undefined;
  clearTimeout(read.timer);
  worker?.terminate();
  worker = undefined;
  read.reject(error);
}

function readerWorker(): Worker {
  if (worker) return worker;
  const w = new Worker(new URL('./read-worker.ts', import.meta.url), { type: 'module', name: 'package-reader' });
  w.onmessage = (e: MessageEvent<ReadMessage>) => {
    const message = e.data;
    const read = current;
    if (w !== worker || !read || message.id !== read.id) return;
    if ('slice' in message) {
      read.assembly.add(message.slice);
      return;
    }
    current = undefined;
    clearTimeout(read.timer);
    try {
      read.resolve(read.assembly.settle(message));
    } catch (error) {
      read.reject(error);
    }
  };
  // A worker that failed to start or died (out of memory) answers nothing more:
  // its read fails, and the next read starts a new one.
  w.onerror = (e) => {
    e.preventDefault();
    if (w === worker) end(new Error(`the package reader stopped: ${e.message || 'no reason given'}`));
  };
  worker = w;
  return w;
}

/** Ends the read in progress, if any: its promise rejects with ReadReplaced. */
export function cancelPackageRead(): void {
  end(new ReadReplaced('a newer read replaced this one'));
}

/**
 * readPackage off the page's thread: the same result, refusal or general
 * failure, as a promise. Ends any read still in progress.
 */
export function readPackageOffThread(bytes: Uint8Array): Promise<ReadResult> {
  if (typeof Worker === 'undefined') return Promise.resolve().then(() => readPackage(bytes));
  cancelPackageRead();
  const id = ++nextId;
  return new Promise<ReadResult>((resolve, reject) => {
    const timer = setTimeout(() => {
      if (current?.id === id) end(new Error(`the package took longer than ${readTimeLimitMs} ms to read`));
    }, readTimeLimitMs);
    current = { id, resolve, reject, assembly: new ReplyAssembly(), timer };
    try {
      // Copied, not moved: the caller keeps its bytes.
      readerWorker().postMessage({ id, bytes });
    } catch (e) {
      end(e);
    }
  });
}
