// The finished file of a take, held once and in one piece: the muxer's writes land
// in one large buffer whose untouched part costs no memory (the system gives pages
// only as they are written), and an MP4 whose index came last gets it moved to the
// front in place. The buffer is then handed over as it is, never copied.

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

  /** A copy of a few bytes (box headers, the index). */
  read(start: number, length: number): Uint8Array<ArrayBuffer> {
    return this.view.slice(start, Math.min(this.length, start + length));
  }

  /** The written bytes, as a view of the one buffer. */
  bytes(): Uint8Array<ArrayBuffer> {
    return this.view.subarray(0, this.length);
  }

  /** Moves the bytes from `from` up to `to` along by the length of `data`, which takes their place. */
  insertBefore(from: number, to: number, data: Uint8Array): void {
    this.room(to + data.length);
    this.view.copyWithin(from + data.length, from, to);
    this.view.set(data, from);
    this.length = Math.max(this.length, to + data.length);
  }
}

interface Box {
  type: string;
  start: number;
  size: number;
  header: number;
}

const typeOf = (b: Uint8Array, at: number) => String.fromCharCode(b[at], b[at + 1], b[at + 2], b[at + 3]);

/** The boxes from `start` to `end` of what `read` gives; none when they do not tile it exactly. */
function boxesIn(read: (at: number, n: number) => Uint8Array, start: number, end: number): Box[] | null {
  const out: Box[] = [];
  for (let at = start; at < end; ) {
    const h = read(at, 16);
    if (h.length < 8) return null;
    const view = new DataView(h.buffer, h.byteOffset, h.byteLength);
    let size = view.getUint32(0);
    let header = 8;
    if (size === 1) {
      if (h.length < 16) return null;
      size = Number(view.getBigUint64(8));
      header = 16;
    } else if (size === 0) {
      size = end - at;
    }
    if (size < header || at + size > end) return null;
    out.push({ type: typeOf(h, 4), start: at, size, header });
    at += size;
  }
  return out;
}

const containers = new Set(['moov', 'trak', 'mdia', 'minf', 'stbl']);

/** Adds `delta` to every chunk offset in the index; false when a 32-bit offset would overflow. */
function shiftChunkOffsets(moov: Uint8Array, delta: number): boolean {
  const view = new DataView(moov.buffer, moov.byteOffset, moov.byteLength);
  const read = (at: number, n: number) => moov.subarray(at, at + n);
  const walk = (start: number, end: number): boolean => {
    const boxes = boxesIn(read, start, end);
    if (!boxes) return false;
    for (const b of boxes) {
      const body = b.start + b.header;
      if (containers.has(b.type)) {
        if (!walk(body, b.start + b.size)) return false;
      } else if (b.type === 'stco' || b.type === 'co64') {
        const count = view.getUint32(body + 4);
        const wide = b.type === 'co64';
        for (let i = 0, at = body + 8; i < count; i++, at += wide ? 8 : 4) {
          if (wide) {
            view.setBigUint64(at, view.getBigUint64(at) + BigInt(delta));
          } else {
            const moved = view.getUint32(at) + delta;
            if (moved > 0xffffffff) return false;
            view.setUint32(at, moved);
          }
        }
      }
    }
    return true;
  };
  // The index's own header, then its children.
  const top = boxesIn(read, 0, moov.length);
  return !!top && top.length === 1 && walk(top[0].header, moov.length);
}

/**
 * Puts an MP4's index before its media data (fast start), in place. Anything that is not
 * an MP4 with its index right after the media data stays as it is.
 */
export function moveIndexFirst(file: TakeBuffer): void {
  const top = boxesIn((at, n) => file.read(at, n), 0, file.length);
  if (!top || top[0]?.type !== 'ftyp') return;
  const mdat = top.findIndex((b) => b.type === 'mdat');
  const moov = top.findIndex((b) => b.type === 'moov');
  if (mdat < 0 || moov !== top.length - 1 || moov < mdat) return;
  const index = file.read(top[moov].start, top[moov].size);
  if (!shiftChunkOffsets(index, index.length)) return;
  // The index leaves the end and goes in front of the media data: the length stays.
  file.insertBefore(top[mdat].start, top[moov].start, index);
}
