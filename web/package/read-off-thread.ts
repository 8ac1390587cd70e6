// readPackage in a worker of our own origin, so that no package, however
// hostile, freezes the page while it is read. The worker is made on first use
// and kept; requests are answered in order. Where there are no workers (unit
// tests) the read runs on the calling thread.
import { readPackage, type ReadResult } from './read';
import { ReplyAssembly, type ReadMessage } from './read-reply';

interface Pending {
  resolve(result: ReadResult): void;
  reject(error: unknown): void;
  assembly: ReplyAssembly;
}

let worker: Worker | undefined;
let nextId = 0;
const pending = new Map<number, Pending>();

function failAll(message: string): void {
  for (const p of pending.values()) p.reject(new Error(message));
  pending.clear();
}

function readerWorker(): Worker {
  if (worker) return worker;
  const w = new Worker(new URL('./read-worker.ts', import.meta.url), { type: 'module', name: 'package-reader' });
  w.onmessage = (e: MessageEvent<ReadMessage>) => {
    const message = e.data;
    const p = pending.get(message.id);
    if (!p) return;
    if ('slice' in message) {
      p.assembly.add(message.slice);
      return;
    }
    pending.delete(message.id);
    try {
      p.resolve(p.assembly.settle(message));
    } catch (error) {
      p.reject(error);
    }
  };
  // A worker that failed to start or died (out of memory) answers nothing more:
  // its reads fail, and the next read starts a new one.
  w.onerror = (e) => {
    e.preventDefault();
    w.terminate();
    if (worker === w) worker = undefined;
    failAll(`the package reader stopped: ${e.message || 'no reason given'}`);
  };
  worker = w;
  return w;
}

/** readPackage off the page's thread: the same result, refusal or general failure, as a promise. */
export function readPackageOffThread(bytes: Uint8Array): Promise<ReadResult> {
  if (typeof Worker === 'undefined') return Promise.resolve().then(() => readPackage(bytes));
  const id = ++nextId;
  return new Promise<ReadResult>((resolve, reject) => {
    pending.set(id, { resolve, reject, assembly: new ReplyAssembly() });
    try {
      // Copied, not moved: the caller keeps its bytes.
      readerWorker().postMessage({ id, bytes });
    } catch (e) {
      pending.delete(id);
      reject(e);
    }
  });
}
