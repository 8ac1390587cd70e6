import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

const dir = join(import.meta.dirname, '../../web/assets/samples');

interface StreamInfo { rate: number; channels: number; bits: number; frames: number }

function streamInfo(bytes: Buffer): StreamInfo {
  if (bytes.toString('latin1', 0, 4) !== 'fLaC') throw new Error('not FLAC');
  // STREAMINFO must be the first metadata block.
  if ((bytes[4] & 0x7f) !== 0) throw new Error('first block is not STREAMINFO');
  const at = 8 + 10;
  const rate = (bytes[at] << 12) | (bytes[at + 1] << 4) | (bytes[at + 2] >> 4);
  const channels = ((bytes[at + 2] >> 1) & 0x7) + 1;
  const bits = (((bytes[at + 2] & 1) << 4) | (bytes[at + 3] >> 4)) + 1;
  const frames = (bytes[at + 3] & 0xf) * 2 ** 32 + bytes.readUInt32BE(at + 4);
  return { rate, channels, bits, frames };
}

// root, duration (s), loop start and end (s) of the sampler's zones
const expected: [number, number, number, number][] = [
  [60, 8.27, 1.66118, 8.26472],
  [66, 6.40, 1.98132, 6.39746],
  [72, 4.52, 1.60408, 4.51664],
  [78, 3.26, 1.07633, 3.26367],
  [84, 2.70, 0.35796, 2.69569],
  [90, 1.13, 0.15488, 1.1244],
];

describe('committed accordion samples', () => {
  it('are exactly the six zone files', () => {
    const flacs = readdirSync(dir).filter((n) => n.endsWith('.flac')).sort();
    expect(flacs).toEqual(expected.map(([root]) => `accordion-${root}.flac`));
  });

  it.each(expected)('accordion-%i.flac is mono 16-bit 22050 Hz, %f s, loop inside', (root, seconds, loopStart, loopEnd) => {
    const info = streamInfo(readFileSync(join(dir, `accordion-${root}.flac`)));
    expect(info).toMatchObject({ rate: 22050, channels: 1, bits: 16 });
    const duration = info.frames / info.rate;
    expect(Math.abs(duration - seconds)).toBeLessThanOrEqual(0.005);
    expect(loopStart).toBeGreaterThan(0);
    expect(loopEnd).toBeGreaterThan(loopStart);
    expect(loopEnd).toBeLessThan(duration);
  });

  it('carry the bank licence beside them', () => {
    expect(readFileSync(join(dir, 'FluidR3-LICENSE.txt'), 'utf8')).toMatch(/MIT license/);
  });
});
