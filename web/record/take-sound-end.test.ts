import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EncodingChoice } from './encodings';

// What the audio encoder is handed, as one run of samples of the first channel.
let handed: Float32Array[] = [];

class FakeAudioData {
  constructor(readonly init: { numberOfFrames: number; numberOfChannels: number; data: Float32Array }) {}
  close() {}
}
class FakeEncoder {
  state = 'unconfigured';
  encodeQueueSize = 0;
  configure() {
    this.state = 'configured';
  }
  encode(x: unknown) {
    if (x instanceof FakeAudioData) handed.push(x.init.data.slice(0, x.init.numberOfFrames));
  }
  flush() {
    return Promise.resolve();
  }
  close() {
    this.state = 'closed';
  }
  addEventListener() {}
  removeEventListener() {}
}
class FakeFrame {
  close() {}
}

afterEach(() => {
  vi.unstubAllGlobals();
  handed = [];
});

const rate = 48000;
const choices: Record<string, EncodingChoice> = {
  mp4: { type: 'video/mp4', container: 'mp4', video: { codec: 'avc1.640028', mux: 'avc' }, audio: { codec: 'mp4a.40.2', mux: 'aac' } },
  webm: { type: 'video/webm', container: 'webm', video: { codec: 'vp8', mux: 'vp8' }, audio: { codec: 'opus', mux: 'opus' } },
};

describe('the end of a take\'s sound', () => {
  // A loud tone to the end of the tapped sound: however far the tap reached, what the encoder
  // is handed fades out where the sound ends (a step there clicks), and the WebM road's Opus
  // encoder gets silence after it to give out the whole sound.
  it.each([
    ['MP4, the tap to the end', 'mp4', 30, 1],
    ['MP4, the tap short of the end', 'mp4', 30, 0.9],
    ['WebM, the tap to the end', 'webm', 30, 1],
    ['WebM, the tap short of the end by less than a block', 'webm', 30, 0.995],
  ])('%s', async (_what, road, frames, reach) => {
    vi.stubGlobal('VideoEncoder', FakeEncoder);
    vi.stubGlobal('AudioEncoder', FakeEncoder);
    vi.stubGlobal('AudioData', FakeAudioData);
    vi.stubGlobal('VideoFrame', FakeFrame);
    const { Take } = await import('./take');
    const take = new Take({ format: 'landscape', choice: choices[road], sampleRate: rate, channels: 2 });
    take.zero = 0;
    const reached = Math.round(reach * rate);
    for (let at = 0; at < reached; at += 128) {
      const n = Math.min(128, reached - at);
      const tone = Float32Array.from({ length: n }, (_, i) => 0.8 * Math.sin(((at + i) * 2 * Math.PI * 440) / rate));
      take.takeAudio({ frame: at, data: [tone, tone] });
    }
    for (let k = 0; k < frames; k++) await take.frame({} as CanvasImageSource);
    await take.finish().catch(() => undefined);
    const all = new Float32Array(handed.reduce((n, h) => n + h.length, 0));
    handed.reduce((at, h) => (all.set(h, at), at + h.length), 0);
    const end = Math.min(reached, rate);
    // The sound itself is all there, up to where it ends.
    expect(all.length).toBeGreaterThanOrEqual(end);
    expect(Math.max(...all.subarray(end - 2000, end - 400).map(Math.abs))).toBeGreaterThan(0.7);
    // It falls to nothing over its last milliseconds and stays there: no step.
    let step = 0;
    for (let i = end - 400; i < all.length; i++) step = Math.max(step, Math.abs(all[i] - (all[i - 1] ?? 0)));
    expect(step).toBeLessThan(0.08);
    expect(Math.abs(all[end - 1])).toBeLessThan(0.01);
    expect(all.subarray(end).every((x) => x === 0)).toBe(true);
    if (road === 'webm') expect(all.length - end).toBeGreaterThanOrEqual(0.1 * rate);
  });
});
