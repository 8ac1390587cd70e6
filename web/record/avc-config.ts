// The H.264 configuration record an MP4 needs (profile, level, parameter sets):
// the encoder's own when it is sound, else one made from the parameter sets the
// first key frame carries, so every player finds the stream's format; its sequence
// parameter set tells the take's frame rate.

import { spsTiming, spsWithFrameRate, unescapeRbsp } from './avc-timing';

const nalType = (b: number) => b & 0x1f;
const SPS = 7;
const PPS = 8;

/** Whether the packet is in Annex B form (start codes) rather than length-prefixed. */
export function isAnnexB(data: Uint8Array): boolean {
  return data.length >= 4 && data[0] === 0 && data[1] === 0 && (data[2] === 1 || (data[2] === 0 && data[3] === 1));
}

/** The NAL units of a packet with 4-byte lengths; none when the lengths do not tile it. */
export function lengthPrefixedUnits(data: Uint8Array): Uint8Array[] | null {
  const out: Uint8Array[] = [];
  for (let at = 0; at < data.length; ) {
    if (at + 4 > data.length) return null;
    const n = ((data[at] << 24) | (data[at + 1] << 16) | (data[at + 2] << 8) | data[at + 3]) >>> 0;
    at += 4;
    if (n === 0 || at + n > data.length) return null;
    out.push(data.subarray(at, at + n));
    at += n;
  }
  return out;
}

/** Whether a configuration record holds a parameter set with a profile and a level. */
export function soundAvcRecord(record: Uint8Array | null | undefined): boolean {
  if (!record || record.length < 7 || record[0] !== 1) return false;
  const sets = record[5] & 0x1f;
  if (sets < 1) return false;
  const length = (record[6] << 8) | record[7];
  if (length < 4 || 8 + length > record.length) return false;
  const sps = record.subarray(8, 8 + length);
  return nalType(sps[0]) === SPS && sps[1] !== 0 && sps[3] !== 0;
}

/** A configuration record of the first sequence and picture parameter sets; none without both. */
export function avcRecordFrom(units: readonly Uint8Array[]): Uint8Array<ArrayBuffer> | null {
  const sps = units.find((u) => nalType(u[0]) === SPS && u.length >= 4);
  const pps = units.find((u) => nalType(u[0]) === PPS);
  if (!sps || !pps) return null;
  const out = new Uint8Array(11 + sps.length + pps.length);
  out.set([1, sps[1], sps[2], sps[3], 0xff, 0xe1, sps.length >> 8, sps.length & 0xff]);
  out.set(sps, 8);
  const at = 8 + sps.length;
  out.set([1, pps.length >> 8, pps.length & 0xff], at);
  out.set(pps, at + 3);
  return out;
}

/** The sequence and picture parameter sets of a configuration record; none when it does not hold both. */
export function recordUnits(record: Uint8Array): Uint8Array[] | null {
  if (!soundAvcRecord(record)) return null;
  const spsLength = (record[6] << 8) | record[7];
  const at = 8 + spsLength;
  if (at + 3 > record.length || (record[at] & 0x1f) < 1) return null;
  const ppsLength = (record[at + 1] << 8) | record[at + 2];
  if (at + 3 + ppsLength > record.length) return null;
  return [record.subarray(8, at), record.subarray(at + 3, at + 3 + ppsLength)];
}

const bytesOf = (given: AllowSharedBufferSource | undefined): Uint8Array | null =>
  given instanceof Uint8Array
    ? given
    : given instanceof ArrayBuffer
      ? new Uint8Array(given)
      : given && ArrayBuffer.isView(given)
        ? new Uint8Array(given.buffer, given.byteOffset, given.byteLength)
        : null;

/**
 * The description to give the muxer with the first packet: none for Annex B (the muxer
 * reads the parameter sets itself), else a record of the encoder's parameter sets when
 * sound, else of the packet's, its sequence set telling `fps` frames a second; the
 * encoder's as it is when nothing better can be made.
 */
export function avcDescription(given: AllowSharedBufferSource | undefined, packet: Uint8Array, fps: number): AllowSharedBufferSource | undefined {
  if (isAnnexB(packet)) return undefined;
  const record = bytesOf(given);
  const units = (record && recordUnits(record)) ?? lengthPrefixedUnits(packet);
  const made = units && avcRecordFrom(units.map((u) => ((u[0] & 0x1f) === SPS ? spsWithFrameRate(u, fps) : u)));
  return made ?? given;
}

/** The frame rate the sequence parameter set of a description or packet tells; none when it tells none. */
export function streamFrameRate(given: AllowSharedBufferSource | undefined, packet: Uint8Array): number | null {
  const record = bytesOf(given);
  const units = (record && recordUnits(record)) ?? (isAnnexB(packet) ? annexBUnits(packet) : lengthPrefixedUnits(packet));
  const sps = units?.find((u) => (u[0] & 0x1f) === SPS);
  if (!sps) return null;
  try {
    return spsTiming(unescapeRbsp(sps))?.frameRate ?? null;
  } catch {
    return null;
  }
}

/** The NAL units of a packet in Annex B form. */
export function annexBUnits(data: Uint8Array): Uint8Array[] {
  const starts: number[] = [];
  for (let i = 0; i + 2 < data.length; i++) {
    if (data[i] === 0 && data[i + 1] === 0 && data[i + 2] === 1) {
      starts.push(i + 3);
      i += 2;
    }
  }
  return starts.map((s, n) => {
    let end = n + 1 < starts.length ? starts[n + 1] - 3 : data.length;
    while (end > s && data[end - 1] === 0) end--;
    return data.subarray(s, end);
  });
}

/**
 * A length-prefixed packet whose sequence parameter sets (key frames may repeat them) tell
 * `fps` frames a second; the packet itself when it holds none or cannot be read.
 */
export function packetWithFrameRate(packet: Uint8Array, fps: number): Uint8Array {
  const units = isAnnexB(packet) ? null : lengthPrefixedUnits(packet);
  if (!units?.some((u) => (u[0] & 0x1f) === SPS)) return packet;
  const fixed = units.map((u) => ((u[0] & 0x1f) === SPS ? spsWithFrameRate(u, fps) : u));
  if (fixed.every((u, i) => u === units[i])) return packet;
  const out = new Uint8Array(fixed.reduce((n, u) => n + 4 + u.length, 0));
  let at = 0;
  for (const u of fixed) {
    out.set([u.length >>> 24, (u.length >> 16) & 0xff, (u.length >> 8) & 0xff, u.length & 0xff], at);
    out.set(u, at + 4);
    at += 4 + u.length;
  }
  return out;
}
