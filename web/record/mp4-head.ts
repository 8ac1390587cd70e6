// The boxes of a fragmented MP4 that are rewritten in place: the head's lengths (the movie
// header, the track and media headers and the fragment-duration box) once the take's end is known, and,
// at a cut, the last sound before it. Every rewrite keeps each box's size, so it fits in the
// bytes already written, even on a full disk.

/** Room the head keeps for its fragment-duration box: a free box in the movie's user data, moved there once the head is written. */
export const headRoomTag = { free: new Uint8Array(12) };
const mehdSize = 20;

interface Box {
  type: string;
  /** Where the box starts and ends, in the bytes it was read from. */
  at: number;
  end: number;
  /** Where its contents start: after the header, and a full box's version and flags. */
  body: number;
}

const fullBoxes = new Set(['mvhd', 'tkhd', 'mdhd', 'mehd', 'elst', 'tfhd', 'tfdt', 'trun', 'hdlr', 'meta']);
const view = (b: Uint8Array) => new DataView(b.buffer, b.byteOffset, b.byteLength);

function children(bytes: Uint8Array, from: number, to: number): Box[] {
  const v = view(bytes);
  const out: Box[] = [];
  for (let at = from; at + 8 <= to; ) {
    const size = v.getUint32(at);
    if (size < 8 || at + size > to) break;
    const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
    out.push({ type, at, end: at + size, body: at + 8 + (fullBoxes.has(type) ? 4 : 0) });
    at += size;
  }
  return out;
}

const child = (bytes: Uint8Array, parent: Box, type: string) =>
  children(bytes, parent.body, parent.end).find((b) => b.type === type);
const version = (bytes: Uint8Array, b: Box) => bytes[b.at + 8];

/** The head with the free box of `headRoomTag` taken out of the user data and a fragment-duration box of 0 put first in `mvex`: the same length. */
export function withRoomForLength(moov: Uint8Array): Uint8Array {
  const [top] = children(moov, 0, moov.length);
  if (top?.type !== 'moov') return moov;
  const parts = children(moov, top.body, top.end);
  const mvex = parts.find((b) => b.type === 'mvex');
  const udta = parts.find((b) => b.type === 'udta');
  const free = udta && children(moov, udta.body, udta.end).find((b) => b.type === 'free' && b.end - b.at === mehdSize);
  if (!mvex || !udta || !free || child(moov, mvex, 'mehd')) return moov;
  const out = new Uint8Array(moov.length);
  let at = 0;
  const put = (b: Uint8Array) => {
    out.set(b, at);
    at += b.length;
  };
  put(moov.subarray(0, top.body));
  for (const part of parts) {
    if (part === mvex) {
      const head = moov.slice(mvex.at, mvex.body);
      view(head).setUint32(0, mvex.end - mvex.at + mehdSize);
      put(head);
      const mehd = new Uint8Array(mehdSize);
      view(mehd).setUint32(0, mehdSize);
      mehd.set([0x6d, 0x65, 0x68, 0x64, 1], 4);
      put(mehd);
      put(moov.subarray(mvex.body, mvex.end));
    } else if (part === udta) {
      const head = moov.slice(udta.at, udta.body);
      view(head).setUint32(0, udta.end - udta.at - mehdSize);
      put(head);
      put(moov.subarray(udta.body, free.at));
      put(moov.subarray(free.end, udta.end));
    } else {
      put(moov.subarray(part.at, part.end));
    }
  }
  return out;
}

/** What the head tells of a track: its id, its kind, its time scale and where its edit list starts its media. */
export interface HeadTrack {
  id: number;
  handler: string;
  timescale: number;
  mediaStart: number;
}

function trackOf(moov: Uint8Array, trak: Box): HeadTrack | null {
  const v = view(moov);
  const tkhd = child(moov, trak, 'tkhd');
  const mdia = child(moov, trak, 'mdia');
  const mdhd = mdia && child(moov, mdia, 'mdhd');
  const hdlr = mdia && child(moov, mdia, 'hdlr');
  if (!tkhd || !mdhd || !hdlr) return null;
  const id = v.getUint32(tkhd.body + (version(moov, tkhd) === 1 ? 16 : 8));
  const timescale = v.getUint32(mdhd.body + (version(moov, mdhd) === 1 ? 16 : 8));
  const handler = String.fromCharCode(...moov.subarray(hdlr.body + 4, hdlr.body + 8));
  const edts = child(moov, trak, 'edts');
  const elst = edts && child(moov, edts, 'elst');
  let mediaStart = 0;
  if (elst) {
    // The first entry that shows media (an empty one says -1).
    const wide = version(moov, elst) === 1;
    const entry = wide ? 20 : 12;
    for (let i = 0, n = v.getUint32(elst.body); i < n; i++) {
      const at = elst.body + 4 + i * entry;
      const time = wide ? Number(v.getBigInt64(at + 8)) : v.getInt32(at + 4);
      if (time >= 0) {
        mediaStart = time;
        break;
      }
    }
  }
  return { id, handler, timescale, mediaStart };
}

const traks = (moov: Uint8Array): Box[] => {
  const [top] = children(moov, 0, moov.length);
  return top?.type === 'moov' ? children(moov, top.body, top.end).filter((b) => b.type === 'trak') : [];
};

export function headTracks(moov: Uint8Array): HeadTrack[] {
  return traks(moov).flatMap((trak) => trackOf(moov, trak) ?? []);
}

/**
 * The head telling these lengths (seconds): the whole movie's in its header and its
 * fragment-duration box, each track's in its track and media headers. A length that does not fit its
 * field is left as it was (0: unknown).
 */
export function withLengths(moov: Uint8Array, movie: number, tracks: ReadonlyMap<number, number>): Uint8Array<ArrayBuffer> {
  const out = new Uint8Array(moov);
  const [top] = children(out, 0, out.length);
  if (top?.type !== 'moov') return out;
  const v = view(out);
  const parts = children(out, top.body, top.end);
  const mvhd = parts.find((b) => b.type === 'mvhd');
  if (!mvhd) return out;
  const long = version(out, mvhd) === 1;
  const scale = v.getUint32(mvhd.body + (long ? 16 : 8));
  const ticks = (seconds: number) => Math.max(0, Math.round(seconds * scale));
  const put = (at: number, wide: boolean, value: number) => {
    if (wide) v.setBigUint64(at, BigInt(value));
    else if (value <= 0xffffffff) v.setUint32(at, value);
  };
  put(mvhd.body + (long ? 20 : 12), long, ticks(movie));
  for (const trak of traks(out)) {
    const track = trackOf(out, trak);
    const seconds = track ? tracks.get(track.id) : undefined;
    if (!track || seconds === undefined) continue;
    const tkhd = child(out, trak, 'tkhd')!;
    const wide = version(out, tkhd) === 1;
    put(tkhd.body + (wide ? 24 : 16), wide, ticks(seconds));
    // The media's own length, in its own time scale, from its first sample: what a reader
    // that takes a stream's length from its media header (ffmpeg's, and so Chromium) shows.
    const mdhd = child(out, child(out, trak, 'mdia')!, 'mdhd')!;
    const mwide = version(out, mdhd) === 1;
    put(mdhd.body + (mwide ? 20 : 12), mwide, Math.max(0, Math.round(seconds * track.timescale) + track.mediaStart));
  }
  const mvex = parts.find((b) => b.type === 'mvex');
  const mehd = mvex && child(out, mvex, 'mehd');
  if (mehd) put(mehd.body, version(out, mehd) === 1, ticks(movie));
  return out;
}

/** One track's run in a fragment: where its first sample starts and each sample's size. */
export interface FragmentRun {
  track: number;
  /** Decode time of its first sample, in the track's time scale. */
  decodeTime: number;
  /** The sizes' place in the fragment's header when it holds one for each sample, else none. */
  sizesAt: number | null;
  sizeStride: number;
  dataOffset: number;
  sizes: number[];
}

/** The runs of a fragment's header (`moof`), one for each track in it. */
export function fragmentRuns(moof: Uint8Array): FragmentRun[] {
  const [top] = children(moof, 0, moof.length);
  if (top?.type !== 'moof') return [];
  const v = view(moof);
  return children(moof, top.body, top.end)
    .filter((b) => b.type === 'traf')
    .flatMap((traf) => {
      const tfhd = child(moof, traf, 'tfhd');
      const tfdt = child(moof, traf, 'tfdt');
      const trun = child(moof, traf, 'trun');
      if (!tfhd || !trun) return [];
      const track = v.getUint32(tfhd.body);
      const hf = v.getUint32(tfhd.at + 8) & 0xffffff;
      // Optional fields of the track fragment header, in their order, to its default size.
      let at = tfhd.body + 4 + (hf & 0x1 ? 8 : 0) + (hf & 0x2 ? 4 : 0) + (hf & 0x8 ? 4 : 0);
      const defaultSize = hf & 0x10 ? v.getUint32(at) : 0;
      const decodeTime = tfdt ? (version(moof, tfdt) === 1 ? Number(v.getBigUint64(tfdt.body)) : v.getUint32(tfdt.body)) : 0;
      const rf = v.getUint32(trun.at + 8) & 0xffffff;
      const count = v.getUint32(trun.body);
      at = trun.body + 4;
      const dataOffset = rf & 0x1 ? v.getInt32(at) : 0;
      at += (rf & 0x1 ? 4 : 0) + (rf & 0x4 ? 4 : 0);
      const stride = [0x100, 0x200, 0x400, 0x800].filter((f) => rf & f).length * 4;
      const sizeIn = rf & 0x100 ? 4 : 0;
      const sizesAt = rf & 0x200 ? at + sizeIn : null;
      const sizes = Array.from({ length: count }, (_, i) => (sizesAt === null ? defaultSize : v.getUint32(sizesAt + i * stride)));
      return [{ track, decodeTime, sizesAt, sizeStride: stride, dataOffset, sizes }];
    });
}

/** Writes bits from the top of each byte down. */
class Bits {
  readonly bytes: Uint8Array<ArrayBuffer>;
  private at = 0;
  constructor(size: number) {
    this.bytes = new Uint8Array(size);
  }
  get used(): number {
    return this.at;
  }
  put(value: number, width: number): void {
    for (let i = width - 1; i >= 0; i--, this.at++) if ((value >> i) & 1) this.bytes[this.at >> 3] |= 0x80 >> (this.at & 7);
  }
}

const fil = 6;
const end = 7;

/**
 * An AAC frame of exactly `size` bytes that decodes to silence: a channel element with no
 * bands, filled out with fill elements. In place of a frame, it lets the sound before it
 * die away over one window (the decoder's overlap), so a cut ends without a click. Null when
 * `size` is too small to hold one.
 */
export function silentAacFrame(size: number, channels: number): Uint8Array<ArrayBuffer> | null {
  // A channel element: its id and tag, then per channel the gain, the window's shape with no
  // bands, and no pulse, noise shaping or gain control.
  const elementBits = channels === 1 ? 3 + 4 + 8 + 11 + 3 : 3 + 4 + 1 + 11 + 2 + 2 * (8 + 3);
  let left = size * 8 - elementBits - 3;
  if (left < 0 || channels < 1 || channels > 2) return null;
  const bits = new Bits(size);
  if (channels === 1) {
    bits.put(0, 3);
    bits.put(0, 4);
    bits.put(100, 8);
    bits.put(0, 11);
    bits.put(0, 3);
  } else {
    bits.put(1, 3);
    bits.put(0, 4);
    bits.put(1, 1);  // one window for both channels
    bits.put(0, 11);
    bits.put(0, 2);
    for (let c = 0; c < 2; c++) {
      bits.put(100, 8);
      bits.put(0, 3);
    }
  }
  while (left >= 7) {
    // A fill element holds up to 14 bytes with a short count, up to 269 with an escaped one.
    const long = left >= 15 + 8 * 15;
    const count = long ? Math.min(269, Math.floor((left - 15) / 8)) : Math.min(14, Math.floor((left - 7) / 8));
    bits.put(fil, 3);
    if (long) {
      bits.put(15, 4);
      bits.put(count - 14, 8);
    } else {
      bits.put(count, 4);
    }
    // Its payload: zeros, a fill extension.
    for (let i = 0; i < count; i++) bits.put(0, 8);
    left -= (long ? 15 : 7) + 8 * count;
  }
  bits.put(end, 3);
  return bits.used <= size * 8 ? bits.bytes : null;
}
