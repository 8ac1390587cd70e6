// The finished file of a take, held once: the muxer's writes land in fixed pages
// (it seeks back only to fill in sizes), and an MP4 whose index came last gets it
// moved to the front without copying the media data.

export const pageBytes = 4 << 20;
const empty = new Uint8Array(0);

/** The bytes of a file written at positions, in pages allocated as the file grows. */
export class PagedFile {
  private readonly pages: Uint8Array<ArrayBuffer>[] = [];
  /** One past the last byte written. */
  length = 0;

  constructor(private readonly pageSize: number = pageBytes) {}

  write(data: Uint8Array, position: number): void {
    let at = position;
    let from = 0;
    while (from < data.length) {
      const index = Math.floor(at / this.pageSize);
      while (this.pages.length <= index) this.pages.push(new Uint8Array(this.pageSize));
      const offset = at - index * this.pageSize;
      const n = Math.min(data.length - from, this.pageSize - offset);
      this.pages[index].set(data.subarray(from, from + n), offset);
      from += n;
      at += n;
    }
    this.length = Math.max(this.length, position + data.length);
  }

  /** Views of the bytes from `start` up to `end`, in order; nothing is copied. */
  range(start: number, end: number = this.length): Uint8Array<ArrayBuffer>[] {
    const out: Uint8Array<ArrayBuffer>[] = [];
    for (let at = start; at < end; ) {
      const index = Math.floor(at / this.pageSize);
      const offset = at - index * this.pageSize;
      const n = Math.min(end - at, this.pageSize - offset);
      out.push(this.pages[index].subarray(offset, offset + n));
      at += n;
    }
    return out;
  }

  /** Lets go of the page a piece viewed, once the piece has been copied out whole. */
  release(piece: Uint8Array): void {
    const i = this.pages.findIndex((p) => p.buffer === piece.buffer);
    if (i >= 0 && piece.byteOffset + piece.length >= this.pageSize) this.pages[i] = empty;
  }

  /** A copy of a few bytes (box headers, the index). */
  read(start: number, length: number): Uint8Array<ArrayBuffer> {
    const out = new Uint8Array(Math.max(0, Math.min(length, this.length - start)));
    let filled = 0;
    for (const piece of this.range(start, start + out.length)) {
      out.set(piece, filled);
      filled += piece.length;
    }
    return out;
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
 * The file as pieces in order, an MP4 index placed before the media data (fast start).
 * Anything that is not an MP4 with its index after the media data comes back as it is.
 */
export function fastStartPieces(file: PagedFile): Uint8Array<ArrayBuffer>[] {
  const whole = () => file.range(0);
  const top = boxesIn((at, n) => file.read(at, n), 0, file.length);
  if (!top || top[0]?.type !== 'ftyp') return whole();
  const mdat = top.findIndex((b) => b.type === 'mdat');
  const moov = top.findIndex((b) => b.type === 'moov');
  if (mdat < 0 || moov < mdat) return whole();
  const index = file.read(top[moov].start, top[moov].size);
  if (!shiftChunkOffsets(index, index.length)) return whole();
  const at = top[mdat].start;
  return [
    ...file.range(0, at),
    index,
    ...file.range(at, top[moov].start),
    ...file.range(top[moov].start + top[moov].size),
  ];
}
