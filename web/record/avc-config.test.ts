import { describe, expect, it } from 'vitest';
import { annexBUnits, avcDescription, packetWithFrameRate, avcRecordFrom, isAnnexB, lengthPrefixedUnits, recordUnits, soundAvcRecord, streamFrameRate } from './avc-config';
import { spsTiming, unescapeRbsp } from './avc-timing';

const hex = (h: string) => Uint8Array.from(h.match(/../g)!.map((b) => parseInt(b, 16)));
// Parameter sets of a High profile, level 4.0 stream, and the record a sound encoder gives for them.
const sps = hex('67640028acb403c0113f2e02d4040405000003000100000300028f1832a0');
const pps = hex('68ee3cb0');
const record = hex('01640028ffe1001e' + '67640028acb403c0113f2e02d4040405000003000100000300028f1832a0' + '01000468ee3cb0');
const slice = hex('65888400ff');
const prefixed = (...units: Uint8Array[]) => {
  const out: number[] = [];
  for (const u of units) out.push(u.length >>> 24, (u.length >> 16) & 255, (u.length >> 8) & 255, u.length & 255, ...u);
  return Uint8Array.from(out);
};
const annexB = (...units: Uint8Array[]) => Uint8Array.from(units.flatMap((u) => [0, 0, 0, 1, ...u]));

describe('the H.264 configuration record of a take', () => {
  it('is made from the first key frame\'s parameter sets, the same as a sound encoder gives', () => {
    expect([...avcRecordFrom(lengthPrefixedUnits(prefixed(sps, pps, slice))!)!]).toEqual([...record]);
  });

  it.each([
    ['a sound record from the encoder is kept', record, prefixed(slice), record],
    ['no record: one from the key frame', undefined, prefixed(sps, pps, slice), record],
    ['a record without profile and level: one from the key frame', hex('0100000000e100'), prefixed(sps, pps, slice), record],
    ['an empty record and a frame without parameter sets: the encoder\'s as it is', new Uint8Array(0), prefixed(slice), new Uint8Array(0)],
    ['Annex B: none, the muxer reads the parameter sets itself', record, annexB(sps, pps, slice), undefined],
  ])('%s', (_what, given, packet, want) => {
    const got = avcDescription(given, packet, 1);
    expect(got === undefined ? undefined : [...new Uint8Array(got as Uint8Array)]).toEqual(want === undefined ? undefined : [...want]);
  });

  it.each([
    [annexB(slice), true],
    [prefixed(slice), false],
  ])('Annex B told from length prefixes', (data, want) => {
    expect(isAnnexB(data)).toBe(want);
    expect(soundAvcRecord(record)).toBe(true);
  });

  it.each([
    ['the encoder\'s record', record, prefixed(slice)],
    ['the key frame\'s parameter sets', undefined, prefixed(sps, pps, slice)],
  ])('made from %s, it tells the take\'s 30 frames a second where the encoder told 1', (_what, given, packet) => {
    expect(streamFrameRate(given, packet)).toBe(1);
    const got = new Uint8Array(avcDescription(given, packet, 30) as Uint8Array);
    const [s, p] = recordUnits(got)!;
    expect(spsTiming(unescapeRbsp(s))!.frameRate).toBe(30);
    expect([...p]).toEqual([...pps]);
    expect(streamFrameRate(got, packet)).toBe(30);
    expect(got.subarray(0, 5)).toEqual(record.subarray(0, 5));
  });

  it.each([
    ['length-prefixed', prefixed(sps, pps, slice)],
    ['Annex B', annexB(sps, pps, slice)],
  ])('the rate is read from a %s key frame without a record', (_what, packet) => {
    expect(streamFrameRate(undefined, packet)).toBe(1);
    expect(streamFrameRate(undefined, prefixed(slice))).toBeNull();
    expect(annexBUnits(annexB(sps, pps)).map((u) => u.length)).toEqual([sps.length, pps.length]);
  });

  it.each([
    ['a key frame repeating its parameter sets', prefixed(sps, pps, slice), 30],
    ['a frame without them', prefixed(slice), 1],
  ])('%s tells the take\'s rate', (_what, packet, want) => {
    const got = packetWithFrameRate(packet, 30);
    const units = lengthPrefixedUnits(got)!;
    expect(units.map((u) => u[0])).toEqual(lengthPrefixedUnits(packet)!.map((u) => u[0]));
    expect(streamFrameRate(undefined, got) ?? 1).toBe(want);
    expect([...units[units.length - 1]]).toEqual([...slice]);
    if (want === 1) expect(got).toBe(packet);
  });
});
