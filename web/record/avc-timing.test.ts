import { describe, expect, it } from 'vitest';
import { escapeRbsp, spsTiming, spsWithFrameRate, unescapeRbsp } from './avc-timing';

const hex = (h: string) => Uint8Array.from(h.match(/../g)!.map((b) => parseInt(b, 16)));
const rateOf = (nal: Uint8Array) => spsTiming(unescapeRbsp(nal))?.frameRate;
// Sequence parameter sets as encoders wrote them: the web view's (High, told 1 frame a
// second whatever the take's rate), and ffmpeg's x264 at 30 (Baseline), 25 (High) and
// 60000/1001 (Main) frames a second.
const webView = hex('67640028acb403c0113f2e02d4040405000003000100000300028f1832a0');
const baseline30 = hex('6742c00dd90141fb0110000003001000000303c0f142a480');
const high25 = hex('67640028acd940780227e5c044000003000400000300c83c60c658');
const main5994 = hex('674d402aeca02201e3cbe022000007d20003a9801e30632c');
// openh264's (a VUI without timing), and the same set with no VUI at all.
const openh264 = hex('67640c28ac191a804403c7978078442350');
const noVui = hex('67640c28ac191a804403c79740');
const bits = (x: Uint8Array) => [...x].map((v) => v.toString(2).padStart(8, '0')).join('');

describe('the frame rate a sequence parameter set tells', () => {
  it.each([
    ['the web view\'s', webView, 1],
    ['Baseline', baseline30, 30],
    ['High', high25, 25],
    ['Main', main5994, 60000 / 1001],
  ])('%s is read', (_what, sps, rate) => {
    expect(rateOf(sps)).toBeCloseTo(rate, 6);
  });

  it.each([
    ['the web view\'s 1', webView],
    ['25', high25],
    ['60000/1001', main5994],
  ])('%s becomes 30, the rest of the set as it was', (_what, sps) => {
    const out = spsWithFrameRate(sps, 30);
    expect(rateOf(out)).toBe(30);
    const [a, b] = [unescapeRbsp(sps), unescapeRbsp(out)];
    const at = spsTiming(a)!.bit;
    expect(b.length).toBe(a.length);
    // Only the 64 timing bits differ.
    expect(bits(b).slice(0, at)).toBe(bits(a).slice(0, at));
    expect(bits(b).slice(at + 64)).toBe(bits(a).slice(at + 64));
  });

  it.each([
    // The timing flag at bit 101 becomes the flag, 64 timing bits and a fixed rate.
    ['a VUI without timing', openh264, 101, '1' + '0'.repeat(31) + '1' + '0'.repeat(26) + '111100' + '1'],
    // The VUI flag at bit 96: a VUI of no aspect, overscan, signal or chroma location, the timing, no HRD or restrictions.
    ['no VUI', noVui, 96, '1' + '0000' + '1' + '0'.repeat(31) + '1' + '0'.repeat(26) + '111100' + '1' + '0000'],
  ])('%s gets the timing of 30 frames a second, the rest of the set as it was', (_what, sps, flag, put) => {
    const out = spsWithFrameRate(sps, 30);
    expect(rateOf(out)).toBe(30);
    const [a, b] = [bits(unescapeRbsp(sps)), bits(unescapeRbsp(out))];
    expect(b.slice(0, flag)).toBe(a.slice(0, flag));
    expect(b.slice(flag, flag + put.length)).toBe(put);
    // What followed the flag follows the timing, up to the stop bit; then zeros to a byte.
    const stop = a.lastIndexOf('1');
    expect(b.slice(flag + put.length, b.lastIndexOf('1'))).toBe(a.slice(flag + 1, stop));
    expect(b.length % 8).toBe(0);
    expect(b.length - b.lastIndexOf('1')).toBeLessThanOrEqual(8);
    // Read again, it is left alone.
    expect(spsWithFrameRate(out, 30)).toBe(out);
  });

  it('one already telling the rate is given back as it is', () => {
    expect(spsWithFrameRate(baseline30, 30)).toBe(baseline30);
  });

  it.each([
    ['not a parameter set', hex('68ee3cb0')],
    ['cut short', webView.subarray(0, 10)],
  ])('%s: nothing is read and nothing rewritten', (_what, nal) => {
    expect(() => spsTiming(unescapeRbsp(nal))).toThrow();
    expect(spsWithFrameRate(nal, 30)).toBe(nal);
  });
});

describe('emulation prevention', () => {
  it.each([
    [[0, 0, 0], [0, 0, 3, 0]],
    [[0, 0, 1, 0, 0, 2], [0, 0, 3, 1, 0, 0, 3, 2]],
    [[0, 0, 3], [0, 0, 3, 3]],
    [[0, 0, 4, 0, 0], [0, 0, 4, 0, 0]],
  ])('%j is stored as %j and read back', (rbsp, nal) => {
    expect([...escapeRbsp(Uint8Array.from(rbsp))]).toEqual(nal);
    expect([...unescapeRbsp(Uint8Array.from(nal))]).toEqual(rbsp);
  });
});
