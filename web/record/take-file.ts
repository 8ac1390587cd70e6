// A take's file held in memory, where no shell takes it as it is made (a browser): the
// muxer's writes land in one large buffer whose untouched part costs no memory (the
// system gives pages only as they are written), handed over at the end, never copied.

/** What the buffer starts with: 2 GiB, half an hour of a landscape take. */
export const takeCapacity = 2 ** 31;
const smallerCapacity = 2 ** 28;

function allocate(bytes: number): ArrayBuffer {
  try {
    return new ArrayBuffer(bytes);
  } catch {
    // A web view that refuses so large a buffer gets a smaller one that grows.
    return new ArrayBuffer(Math.min(bytes, smallerCapacity));
  }
}

/** The bytes of a file written at positions, in one buffer that grows (by copying) only past its capacity. */
export class TakeBuffer {
  private buffer: ArrayBuffer;
  private view: Uint8Array<ArrayBuffer>;
  /** One past the last byte written. */
  length = 0;

  constructor(capacity: number = takeCapacity) {
    this.buffer = allocate(capacity);
    this.view = new Uint8Array(this.buffer);
  }

  private room(end: number): void {
    if (end <= this.view.length) return;
    let size = this.view.length * 2;
    while (size < end) size *= 2;
    const bigger = new Uint8Array(allocate(size));
    if (bigger.length < end) throw new RangeError('The take is too large to hold');
    bigger.set(this.view.subarray(0, this.length));
    this.buffer = bigger.buffer;
    this.view = bigger;
  }

  write(data: Uint8Array, position: number): void {
    this.room(position + data.length);
    this.view.set(data, position);
    this.length = Math.max(this.length, position + data.length);
  }

  /** The written bytes, as a view of the one buffer. */
  bytes(): Uint8Array<ArrayBuffer> {
    return this.view.subarray(0, this.length);
  }
}

/** Where a take's bytes go: positional writes, one at a time, each settled before the next. */
export interface TakeSink {
  write(bytes: Uint8Array<ArrayBuffer>, position: number): Promise<void>;
}

/** The take's file in memory, where nothing takes it as it is made. */
export class MemorySink implements TakeSink {
  readonly file: TakeBuffer;
  constructor(capacity?: number) {
    this.file = new TakeBuffer(capacity);
  }
  write(bytes: Uint8Array, position: number): Promise<void> {
    this.file.write(bytes, position);
    return Promise.resolve();
  }
}
