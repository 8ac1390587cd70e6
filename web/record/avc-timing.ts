// The frame rate an H.264 sequence parameter set tells (its VUI timing), read and
// rewritten: players take it as the stream's rate, so it must be the take's.

/** The payload of a NAL unit without its emulation-prevention bytes. */
export function unescapeRbsp(nal: Uint8Array): Uint8Array {
  const out: number[] = [];
  let zeros = 0;
  for (const b of nal) {
    if (zeros >= 2 && b === 3) {
      zeros = 0;
      continue;
    }
    out.push(b);
    zeros = b === 0 ? zeros + 1 : 0;
  }
  return Uint8Array.from(out);
}

/** The NAL unit of a payload, with emulation-prevention bytes where three bytes would read as a start code. */
export function escapeRbsp(rbsp: Uint8Array): Uint8Array<ArrayBuffer> {
  const out: number[] = [];
  let zeros = 0;
  for (const b of rbsp) {
    if (zeros >= 2 && b <= 3) {
      out.push(3);
      zeros = 0;
    }
    out.push(b);
    zeros = b === 0 ? zeros + 1 : 0;
  }
  return Uint8Array.from(out);
}

class Bits {
  at = 0;
  constructor(private readonly data: Uint8Array) {}
  bit(): number {
    if (this.at >= this.data.length * 8) throw new RangeError('past the end of the parameter set');
    const b = (this.data[this.at >> 3] >> (7 - (this.at & 7))) & 1;
    this.at++;
    return b;
  }
  u(n: number): number {
    let v = 0;
    for (let i = 0; i < n; i++) v = v * 2 + this.bit();
    return v;
  }
  ue(): number {
    let zeros = 0;
    while (this.bit() === 0) if (++zeros > 31) throw new RangeError('bad Exp-Golomb code');
    return 2 ** zeros - 1 + this.u(zeros);
  }
  se(): number {
    const k = this.ue();
    return k & 1 ? (k + 1) / 2 : -k / 2;
  }
}

// Profiles whose parameter sets carry chroma format, bit depths and scaling lists.
const highProfiles = new Set([100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135]);

function skipScalingList(r: Bits, size: number): void {
  let last = 8;
  let next = 8;
  for (let j = 0; j < size; j++) {
    if (next !== 0) next = (last + r.se() + 256) % 256;
    last = next === 0 ? last : next;
  }
}

export interface SpsTiming {
  /** Bit position of num_units_in_tick in the payload (time_scale follows it). */
  bit: number;
  numUnitsInTick: number;
  timeScale: number;
  /** Frames a second: two ticks a frame, as for progressive frames. */
  frameRate: number;
}

/** Where a set's VUI timing is, or where the flag that leaves it (or the whole VUI) out is. */
type TimingSpot = { kind: 'timing'; timing: SpsTiming } | { kind: 'noTiming' | 'noVui'; flagBit: number };

function timingSpot(rbsp: Uint8Array): TimingSpot {
  const r = new Bits(rbsp);
  if ((r.u(8) & 0x1f) !== 7) throw new Error('not a sequence parameter set');
  const profile = r.u(8);
  r.u(16);
  r.ue();
  if (highProfiles.has(profile)) {
    const chroma = r.ue();
    if (chroma === 3) r.u(1);
    r.ue();
    r.ue();
    r.u(1);
    if (r.u(1)) for (let i = 0; i < (chroma === 3 ? 12 : 8); i++) if (r.u(1)) skipScalingList(r, i < 6 ? 16 : 64);
  }
  r.ue();
  const poc = r.ue();
  if (poc === 0) r.ue();
  else if (poc === 1) {
    r.u(1);
    r.se();
    r.se();
    for (let n = r.ue(), i = 0; i < n; i++) r.se();
  }
  r.ue();
  r.u(1);
  r.ue();
  r.ue();
  if (!r.u(1)) r.u(1);
  r.u(1);
  if (r.u(1)) for (let i = 0; i < 4; i++) r.ue();
  const vuiBit = r.at;
  if (!r.u(1)) return { kind: 'noVui', flagBit: vuiBit };
  if (r.u(1) && r.u(8) === 255) r.u(32);
  if (r.u(1)) r.u(1);
  if (r.u(1)) {
    r.u(4);
    if (r.u(1)) r.u(24);
  }
  if (r.u(1)) {
    r.ue();
    r.ue();
  }
  const timingBit = r.at;
  if (!r.u(1)) return { kind: 'noTiming', flagBit: timingBit };
  const bit = r.at;
  const numUnitsInTick = r.u(32);
  const timeScale = r.u(32);
  return { kind: 'timing', timing: { bit, numUnitsInTick, timeScale, frameRate: numUnitsInTick ? timeScale / (2 * numUnitsInTick) : 0 } };
}

/**
 * Where the VUI timing of a sequence parameter set (a whole NAL unit, header byte included,
 * emulation-prevention bytes removed) is and what it says; none when it carries no timing,
 * or no VUI; throws when the set cannot be read.
 */
export function spsTiming(rbsp: Uint8Array): SpsTiming | null {
  const spot = timingSpot(rbsp);
  return spot.kind === 'timing' ? spot.timing : null;
}

const bitsOf = (x: Uint8Array) => [...x].map((v) => v.toString(2).padStart(8, '0')).join('');
const u32 = (v: number) => v.toString(2).padStart(32, '0');

/**
 * The sequence parameter set (a NAL unit as stored) telling `fps` frames a second: its timing
 * rewritten when it tells another rate, added (a fixed rate) when it carries none; as it is
 * when it tells this one or cannot be read.
 */
export function spsWithFrameRate(nal: Uint8Array, fps: number): Uint8Array {
  const rbsp = unescapeRbsp(nal);
  let spot: TimingSpot;
  try {
    spot = timingSpot(rbsp);
  } catch {
    return nal;
  }
  if (spot.kind !== 'timing') {
    const added = withTiming(rbsp, spot, fps);
    return added ? escapeRbsp(added) : nal;
  }
  const timing = spot.timing;
  if (timing.frameRate === fps) return nal;
  const out = Uint8Array.from(rbsp);
  const put = (at: number, v: number) => {
    for (let i = 0; i < 32; i++) {
      const bit = at + i;
      const mask = 0x80 >> (bit & 7);
      if (Math.floor(v / 2 ** (31 - i)) & 1) out[bit >> 3] |= mask;
      else out[bit >> 3] &= ~mask;
    }
  };
  put(timing.bit, 1);
  put(timing.bit + 32, 2 * fps);
  return escapeRbsp(out);
}

/**
 * The payload with timing put in at the flag that left it out: one tick of 1 / (2 fps) and a
 * fixed rate; a VUI telling nothing else when there was none. None when the payload has no
 * stop bit after the flag.
 */
function withTiming(rbsp: Uint8Array, spot: { kind: 'noTiming' | 'noVui'; flagBit: number }, fps: number): Uint8Array | null {
  const bits = bitsOf(rbsp);
  const stop = bits.lastIndexOf('1');
  if (stop <= spot.flagBit) return null;
  const timing = '1' + u32(1) + u32(2 * fps) + '1';
  // Aspect ratio, overscan, signal type, chroma location: none; then timing; no HRD, picture structure or restrictions.
  const put = spot.kind === 'noTiming' ? timing : '1' + '0000' + timing + '0000';
  let out = bits.slice(0, spot.flagBit) + put + bits.slice(spot.flagBit + 1, stop) + '1';
  out += '0'.repeat((8 - (out.length % 8)) % 8);
  return Uint8Array.from(out.match(/.{8}/g)!.map((b) => parseInt(b, 2)));
}
