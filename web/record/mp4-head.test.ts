import { spawnSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { silentAacFrame } from './mp4-head';

const rate = 44100;

/** An AAC stream of `seconds` of a loud tone from a reader nobody here wrote (ffmpeg's own encoder), as raw frames. */
function toneFrames(seconds: number, channels: number): Uint8Array[] {
  const made = spawnSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `sine=frequency=440:sample_rate=${rate}:duration=${seconds}`,
    '-af', 'volume=8', '-ac', String(channels), '-c:a', 'aac', '-b:a', '128k', '-f', 'adts', '-'], { maxBuffer: 1 << 26 });
  expect(made.status, String(made.stderr)).toBe(0);
  const adts = new Uint8Array(made.stdout);
  const frames: Uint8Array[] = [];
  for (let at = 0; at + 7 <= adts.length; ) {
    const length = ((adts[at + 3] & 3) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    const header = adts[at + 1] & 1 ? 7 : 9;
    frames.push(adts.slice(at + header, at + length));
    at += length;
  }
  return frames;
}

/** Raw frames back in ADTS, decoded by ffmpeg: its samples (the first channel) and what it complained of. */
function decode(frames: Uint8Array[], channels: number): { samples: Float32Array; errors: string } {
  const parts = frames.map((f) => {
    const length = f.length + 7;
    const header = Uint8Array.of(0xff, 0xf1, (1 << 6) | (4 << 2) | (channels >> 2), ((channels & 3) << 6) | (length >> 11),
      (length >> 3) & 0xff, ((length & 7) << 5) | 0x1f, 0xfc);
    return [header, f];
  }).flat();
  const stream = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (stream.set(p, at), at + p.length), 0);
  const out = spawnSync('ffmpeg', ['-v', 'warning', '-f', 'aac', '-i', '-', '-ac', '1', '-f', 'f32le', '-'], { input: stream, maxBuffer: 1 << 26 });
  const pcm = new Uint8Array(out.stdout);
  return { samples: new Float32Array(pcm.buffer, pcm.byteOffset, pcm.length / 4), errors: String(out.stderr) };
}

const largestStep = (s: Float32Array, from: number, to: number) => {
  let most = 0;
  for (let i = Math.max(1, from); i < Math.min(to, s.length); i++) most = Math.max(most, Math.abs(s[i] - s[i - 1]));
  return most;
};

describe('the silent AAC frame that ends a cut take', () => {
  it.each([
    ['mono', 1, 4],
    ['stereo, the smallest', 2, 6],
    ['stereo, a short fill', 2, 21],
    ['stereo, one escaped fill', 2, 150],
    ['stereo, fills of every kind', 2, 371],
    ['stereo, several escaped fills', 2, 900],
  ])('%s, %i channel(s), %i bytes: exactly that long, read as silence without a complaint', (_what, channels, size) => {
    const frame = silentAacFrame(size, channels)!;
    expect(frame).toHaveLength(size);
    const { samples, errors } = decode(Array.from({ length: 8 }, () => frame), channels);
    expect(errors).toBe('');
    expect(samples.length).toBeGreaterThanOrEqual(6 * 1024);
    expect(samples.every((x) => x === 0)).toBe(true);
  });

  it.each([
    [1, 3],
    [2, 5],
  ])('no frame where %i channel(s) need more than %i bytes', (channels, size) => {
    expect(silentAacFrame(size, channels)).toBeNull();
  });

  it.each([1, 2])('%i channel(s): in place of the last frames of a loud tone, the tone dies away with no step', (channels) => {
    const frames = toneFrames(1, channels);
    const whole = decode(frames, channels).samples;
    const at = frames.length - 6;
    const cut = frames.map((f, k) => (k >= at ? silentAacFrame(f.length, channels)! : f));
    const { samples, errors } = decode(cut, channels);
    expect(errors).toBe('');
    expect(samples.length).toBe(whole.length);
    // Where the silence starts, the tone falls no faster than the tone itself moves, and then it is quiet.
    const toneStep = largestStep(whole, 4096, at * 1024);
    const fade = largestStep(samples, (at - 3) * 1024, (at + 3) * 1024);
    expect(fade).toBeLessThanOrEqual(toneStep * 1.1);
    const loud = Math.max(...whole.subarray(4096, 8192).map(Math.abs));
    expect(loud).toBeGreaterThan(0.5);
    expect(Math.max(...samples.subarray((at + 2) * 1024, (at + 5) * 1024).map(Math.abs))).toBeLessThan(0.001);
  });
});
