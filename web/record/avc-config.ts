// The H.264 configuration record an MP4 needs (profile, level, parameter sets):
// the encoder's own when it is sound, else one made from the parameter sets the
// first key frame carries, so every player finds the stream's format.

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

/**
 * The description to give the muxer with the first packet: none for Annex B (the muxer
 * reads the parameter sets itself), the encoder's when sound, else one made from the
 * packet; the encoder's as it is when nothing better can be made.
 */
export function avcDescription(given: AllowSharedBufferSource | undefined, packet: Uint8Array): AllowSharedBufferSource | undefined {
  if (isAnnexB(packet)) return undefined;
  const record =
    given instanceof Uint8Array
      ? given
      : given instanceof ArrayBuffer
        ? new Uint8Array(given)
        : given && ArrayBuffer.isView(given)
          ? new Uint8Array(given.buffer, given.byteOffset, given.byteLength)
          : null;
  if (soundAvcRecord(record)) return given;
  const units = lengthPrefixedUnits(packet);
  return (units && avcRecordFrom(units)) ?? given;
}
