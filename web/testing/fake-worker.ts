// A stand-in for the page's Worker: keeps what it was sent and whether it was
// terminated; a test answers for it. Every one made is kept in `made`.
export class FakeWorker {
  static made: FakeWorker[] = [];
  onmessage: ((e: MessageEvent) => void) | null = null;
  onerror: ((e: ErrorEvent) => void) | null = null;
  readonly posted: unknown[] = [];
  terminated = false;

  constructor(readonly url: URL | string, readonly options?: WorkerOptions) {
    FakeWorker.made.push(this);
  }

  postMessage(message: unknown): void {
    this.posted.push(structuredClone(message));
  }

  terminate(): void {
    this.terminated = true;
  }

  /** Answers as the worker would, unless it was terminated. */
  send(message: unknown): void {
    if (!this.terminated) this.onmessage?.({ data: structuredClone(message) } as MessageEvent);
  }

  fail(message: string): void {
    if (!this.terminated) this.onerror?.({ message, preventDefault() {} } as ErrorEvent);
  }
}
