// Zip bombs for the reader's tests and benchmarks, made in memory: a raw
// DEFLATE stream of one fixed-Huffman block (a prefix as literals, then copies
// of its last byte, 258 at a time, 13 bits each), and an archive writer that
// declares whatever sizes it is told.

class BitWriter {
  bytes: Uint8Array;
  bit = 0;
  constructor(capacity: number) {
    this.bytes = new Uint8Array(capacity);
  }
  /** Writes `count` bits of `value`, least significant first. */
  bits(value: number, count: number): void {
    for (let i = 0; i < count; i++, this.bit++) if ((value >>> i) & 1) this.bytes[this.bit >>> 3] |= 1 << (this.bit & 7);
  }
  /** A Huffman code, which DEFLATE writes most significant bit first. */
  code(value: number, length: number): void {
    for (let i = length - 1; i >= 0; i--) this.bits((value >>> i) & 1, 1);
  }
}

function literal(w: BitWriter, byte: number): void {
  if (byte < 144) w.code(0x30 + byte, 8);
  else w.code(0x190 + byte - 144, 9);
}

/** Length 258 (symbol 285) at a distance of 1 to 4 (distance codes 0 to 3, no extra bits): 13 bits. */
function copy(w: BitWriter, distance: number): void {
  w.code(0xc5, 8);
  w.code(distance - 1, 5);
}

/** Literal bytes, or `copies` × 258 bytes repeating the last `distance` bytes before them. */
export type StreamPart = Uint8Array | { copies: number; distance: 1 | 2 | 3 | 4 };

/** A raw DEFLATE stream of one fixed-Huffman block made of the parts, about 159 times smaller than its repeats. */
export function repeatStream(parts: readonly StreamPart[]): Uint8Array {
  const bits = parts.reduce((n, p) => n + (p instanceof Uint8Array ? p.length * 9 : p.copies * 13), 3 + 7);
  const w = new BitWriter(Math.ceil(bits / 8) + 16);
  w.bits(1, 1); // final block
  w.bits(1, 2); // fixed Huffman codes
  let written = 0;
  for (const part of parts) {
    if (part instanceof Uint8Array) {
      for (const b of part) literal(w, b);
      written += part.length;
      continue;
    }
    if (written < part.distance) throw new Error('a repeat needs as many bytes before it as its distance');
    let left = part.copies;
    for (; left > 0 && w.bit % 8 !== 0; left--) copy(w, part.distance);
    // Eight copies from a byte boundary are 13 whole bytes: the rest repeats them.
    const blocks = Math.floor(left / 8);
    if (blocks > 0) {
      const start = w.bit >>> 3;
      for (let i = 0; i < 8; i++) copy(w, part.distance);
      for (let filled = 13; filled < 13 * blocks; ) {
        const n = Math.min(filled, 13 * blocks - filled);
        w.bytes.copyWithin(start + filled, start, start + n);
        filled += n;
      }
      w.bit = (start + 13 * blocks) * 8;
      left -= blocks * 8;
    }
    for (; left > 0; left--) copy(w, part.distance);
    written += part.copies * 258;
  }
  w.code(0, 7); // end of block
  return w.bytes.slice(0, Math.ceil(w.bit / 8));
}

/**
 * A raw DEFLATE stream that inflates to the prefix followed by `copies` × 258
 * copies of its last byte, about 159 times its own size.
 */
export function bombStream(prefix: Uint8Array, copies: number): Uint8Array {
  if (prefix.length === 0) throw new Error('a bomb needs a byte to copy');
  return repeatStream([prefix, { copies, distance: 1 }]);
}

/** How many bytes a stream of these parts inflates to. */
export const streamSize = (parts: readonly StreamPart[]) => parts.reduce((n, p) => n + (p instanceof Uint8Array ? p.length : p.copies * 258), 0);

/** How many bytes a bomb stream inflates to. */
export const bombSize = (prefix: Uint8Array, copies: number) => prefix.length + copies * 258;

export interface RawEntry {
  name: string;
  /** The entry's bytes as stored: raw DEFLATE for method 8. */
  data: Uint8Array;
  method: 0 | 8;
  /** The uncompressed size the directory declares. */
  size: number;
}

/** An archive with the given entries and declared sizes, CRCs left 0. */
export function rawZip(entries: RawEntry[]): Uint8Array {
  const names = entries.map((e) => new TextEncoder().encode(e.name));
  const total = entries.reduce((n, e, i) => n + 30 + names[i].length + e.data.length + 46 + names[i].length, 22);
  const out = new Uint8Array(total);
  const view = new DataView(out.buffer);
  let at = 0;
  const offsets: number[] = [];
  entries.forEach((e, i) => {
    offsets.push(at);
    view.setUint32(at, 0x04034b50, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 8, e.method, true);
    view.setUint32(at + 18, e.data.length, true);
    view.setUint32(at + 22, e.size, true);
    view.setUint16(at + 26, names[i].length, true);
    out.set(names[i], at + 30);
    out.set(e.data, at + 30 + names[i].length);
    at += 30 + names[i].length + e.data.length;
  });
  const central = at;
  entries.forEach((e, i) => {
    view.setUint32(at, 0x02014b50, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 10, e.method, true);
    view.setUint32(at + 20, e.data.length, true);
    view.setUint32(at + 24, e.size, true);
    view.setUint16(at + 28, names[i].length, true);
    view.setUint32(at + 42, offsets[i], true);
    out.set(names[i], at + 46);
    at += 46 + names[i].length;
  });
  view.setUint32(at, 0x06054b50, true);
  view.setUint16(at + 8, entries.length, true);
  view.setUint16(at + 10, entries.length, true);
  view.setUint32(at + 12, at - central, true);
  view.setUint32(at + 16, central, true);
  return out;
}

/** Entries stored as they are, for the documents around a bomb. */
export function storedEntries(files: Record<string, Uint8Array>): RawEntry[] {
  return Object.entries(files).map(([name, data]) => ({ name, data, method: 0, size: data.length }));
}

export type BombSizes = 'text' | 'stream';

/**
 * A package whose entry `name` is a bomb of about `inflated` bytes: its text is
 * `text` and then spaces, so that it is valid JSON whatever length is read.
 * `text` declares the text's own length (the compressed stream is then far
 * larger than that length could need); `stream` declares as many bytes as the
 * stream has, which passes every check on the directory alone.
 */
export function bombPackage(files: Record<string, Uint8Array>, name: string, text: string, inflated: number, sizes: BombSizes): Uint8Array {
  const prefix = new TextEncoder().encode(`${text} `);
  const copies = Math.max(1, Math.ceil((inflated - prefix.length) / 258));
  const data = bombStream(prefix, copies);
  const size = sizes === 'text' ? prefix.length : data.length;
  const others = storedEntries(Object.fromEntries(Object.entries(files).filter(([n]) => n !== name)));
  return rawZip([...others, { name, data, method: 8, size }]);
}
