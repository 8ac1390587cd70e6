// Unpacking a package archive through its central directory, with every entry
// inflated as a stream that stops at the size the directory declares for it.
// A one-shot inflate into a buffer of the declared size would still decode the
// whole stream and drop the rest: a zip bomb whose sizes lie holds the reader
// for minutes. Here the work is bounded by the declared sizes, which are bounded
// before anything is inflated.
import { Inflate, strFromU8 } from 'fflate';

export interface UnzipLimits {
  maxEntries: number;
  /** The declared sizes of all entries together. */
  maxTotalBytes: number;
}

/** A damaged archive: a broken directory, an unknown method, a broken stream, sizes that lie. */
export class DamagedArchive extends Error {}

/** An archive that declares more entries or bytes than the limits allow. */
export class ArchiveTooLarge extends Error {}

const u16 = (b: Uint8Array, o: number) => b[o] | (b[o + 1] << 8);
const u32 = (b: Uint8Array, o: number) => (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;
const u64 = (b: Uint8Array, o: number) => u32(b, o) + u32(b, o + 4) * 0x1_0000_0000;

const endRecord = 0x06054b50;
const zip64Locator = 0x07064b50;
const zip64EndRecord = 0x06064b50;
const centralHeader = 0x02014b50;
const localHeader = 0x04034b50;
const unknown32 = 0xffffffff;
/** DEFLATE's best ratio is just under 1032 to 1. */
const deflateMaxRatio = 1032;

interface Entry {
  name: string;
  method: number;
  compressedSize: number;
  size: number;
  dataStart: number;
}

function damaged(what: string): never {
  throw new DamagedArchive(what);
}

/**
 * The most compressed bytes an encoder needs for `size` bytes: stored blocks
 * cost 5 bytes per 64 KiB, and zlib's most cautious bound allows an eighth
 * and a sixty-fourth more. More than that is not a stream of this size.
 */
export function compressedBound(size: number): number {
  return size + Math.ceil(size / 8) + Math.ceil(size / 64) + 64;
}

function findEnd(b: Uint8Array): number {
  // The record is 22 bytes, followed by a comment of at most 65535.
  for (let e = b.length - 22; e >= 0 && b.length - e <= 22 + 0xffff; e--) {
    if (u32(b, e) === endRecord) return e;
  }
  return damaged('no end of central directory');
}

function directory(b: Uint8Array, limits: UnzipLimits): Entry[] {
  const e = findEnd(b);
  let count = u16(b, e + 10);
  let at = u32(b, e + 16);
  if (e >= 20 && u32(b, e - 20) === zip64Locator) {
    const z = u64(b, e - 12);
    if (z + 56 <= b.length && u32(b, z) === zip64EndRecord) {
      count = u64(b, z + 32);
      at = u64(b, z + 48);
    }
  }
  if (count > limits.maxEntries) throw new ArchiveTooLarge(`more than ${limits.maxEntries} entries`);
  const entries: Entry[] = [];
  let total = 0;
  for (let i = 0; i < count; i++) {
    if (at + 46 > b.length || u32(b, at) !== centralHeader) damaged('broken central directory');
    const flags = u16(b, at + 8);
    const method = u16(b, at + 10);
    let compressedSize = u32(b, at + 20);
    let size = u32(b, at + 24);
    const nameLength = u16(b, at + 28);
    const extraLength = u16(b, at + 30);
    let local = u32(b, at + 42);
    const nameStart = at + 46;
    const extraStart = nameStart + nameLength;
    const next = extraStart + extraLength + u16(b, at + 32);
    if (next > b.length) damaged('broken central directory');
    const nameBytes = b.subarray(nameStart, extraStart);
    const name = flags & 0x800 ? strFromU8(nameBytes) : strFromU8(nameBytes, true);
    if (size === unknown32 || compressedSize === unknown32 || local === unknown32) {
      // The ZIP64 field holds, in this order, only the values marked unknown.
      for (let x = extraStart; x + 4 <= extraStart + extraLength; x += 4 + u16(b, x + 2)) {
        if (u16(b, x) !== 1) continue;
        let v = x + 4;
        if (size === unknown32) {
          size = u64(b, v);
          v += 8;
        }
        if (compressedSize === unknown32) {
          compressedSize = u64(b, v);
          v += 8;
        }
        if (local === unknown32) local = u64(b, v);
        break;
      }
    }
    if (local + 30 > b.length) damaged('broken local header');
    if (u32(b, local) !== localHeader) damaged('broken local header');
    const dataStart = local + 30 + u16(b, local + 26) + u16(b, local + 28);
    if (dataStart + compressedSize > b.length) damaged('entry past the end of the file');
    if (method === 8) {
      if (size > compressedSize * deflateMaxRatio) damaged('declared size beyond what deflate reaches');
      if (compressedSize > compressedBound(size)) damaged('declared size smaller than the stream');
    } else if (method !== 0) {
      damaged(`unknown compression method ${method}`);
    }
    total += method === 0 ? Math.max(compressedSize, size) : size;
    if (total > limits.maxTotalBytes) throw new ArchiveTooLarge(`more than ${limits.maxTotalBytes} bytes`);
    entries.push({ name, method, compressedSize, size, dataStart });
    at = next;
  }
  return entries;
}

/**
 * Input per step: its output is at most about a thousand times larger, so an
 * entry stopped by what watches it has inflated at most a few megabytes (a few
 * tens of milliseconds) past the point where it was stopped.
 */
const inflateStep = 8 * 1024;

/** What sees an entry's bytes as they are inflated, and may stop the entry by throwing. */
export type EntryWatch = (chunk: Uint8Array) => void;

/** An entry that its watch stopped, with what the watch threw. */
class Stopped {
  constructor(readonly reason: unknown) {}
}

/** The watch, with what it throws marked as a stop, not as damage. */
const stopping = (watch: EntryWatch): EntryWatch => (chunk) => {
  try {
    watch(chunk);
  } catch (e) {
    throw new Stopped(e);
  }
};

/** Inflates a raw DEFLATE stream that must not give more than `size` bytes. */
export function inflateBounded(data: Uint8Array, size: number, watch?: EntryWatch): Uint8Array {
  const out = new Uint8Array(size);
  let filled = 0;
  const inflater = new Inflate((chunk) => {
    if (chunk.length > size - filled) damaged('entry larger than declared');
    watch?.(chunk);
    out.set(chunk, filled);
    filled += chunk.length;
  });
  try {
    let at = 0;
    do {
      const end = Math.min(at + inflateStep, data.length);
      inflater.push(data.subarray(at, end), end === data.length);
      at = end;
    } while (at < data.length);
  } catch (e) {
    if (e instanceof DamagedArchive || e instanceof Stopped) throw e;
    throw new DamagedArchive(`broken deflate stream: ${e instanceof Error ? e.message : String(e)}`, { cause: e });
  }
  // A stream shorter than declared keeps what it gave, as a one-shot inflate does.
  return filled === size ? out : out.slice(0, filled);
}

export interface Unzipped {
  /** Every entry by name; a later entry of the same name wins. */
  files: Record<string, Uint8Array>;
  /** Entries whose watch stopped them, by name, with what it threw; such an entry is not in `files`. */
  stopped: Map<string, unknown>;
}

/**
 * Every entry of the archive, or DamagedArchive, or ArchiveTooLarge. The whole
 * directory is read and bounded before the first entry is inflated. An entry
 * that `watch` gives a watch for is seen by it while it is inflated; one it
 * stops is inflated no further (damage in the rest of its stream goes unseen),
 * and the other entries are still unpacked, so damage elsewhere is reported.
 */
export function unzipBounded(bytes: Uint8Array, limits: UnzipLimits, watchOf?: (name: string) => EntryWatch | undefined): Unzipped {
  const files: Record<string, Uint8Array> = Object.create(null) as Record<string, Uint8Array>;
  const stopped = new Map<string, unknown>();
  for (const entry of directory(bytes, limits)) {
    const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
    const found = watchOf?.(entry.name);
    const watch = found && stopping(found);
    try {
      if (entry.method === 0) watch?.(data);
      files[entry.name] = entry.method === 0 ? data.slice() : inflateBounded(data, entry.size, watch);
      stopped.delete(entry.name);
    } catch (e) {
      if (!(e instanceof Stopped)) throw e;
      stopped.set(entry.name, e.reason);
      delete files[entry.name];
    }
  }
  return { files, stopped };
}
