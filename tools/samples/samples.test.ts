import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { zones } from '../../web/audio/sampler';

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

// root and duration (s) of each zone's recording
const expected: [number, number][] = [
  [60, 8.27],
  [66, 6.40],
  [72, 4.52],
  [78, 3.26],
  [84, 2.70],
  [90, 1.13],
];

describe('committed accordion samples', () => {
  it('are exactly the six zone files', () => {
    const flacs = readdirSync(dir).filter((n) => n.endsWith('.flac')).sort();
    expect(flacs).toEqual(expected.map(([root]) => `accordion-${root}.flac`));
  });

  it.each(expected)('accordion-%i.flac is mono 16-bit 22050 Hz, %f s, its zone loop inside', (root, seconds) => {
    const zone = zones.find((z) => z.root === root)!;
    expect(zone.url.endsWith(`/accordion-${root}.flac`)).toBe(true);
    const { loopStart, loopEnd } = zone;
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
