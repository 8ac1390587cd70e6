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

// An Opus encoder as libopus is: its stream starts `preSkip` samples before the sound it was
// handed, and it gives one packet of 960 for each 960 it has of that. Each packet's bytes are
// the place in the handed sound where its own sound starts, so the file read back tells
// where each packet's sound is.
const opusHead = (preSkip: number) =>
  Uint8Array.from([...'OpusHead'].map((c) => c.charCodeAt(0)).concat([1, 2, preSkip & 0xff, preSkip >> 8, 0x80, 0xbb, 0, 0, 0, 0, 0]));

class FakeChunk {
  constructor(readonly init: { type: 'key' | 'delta'; timestamp: number; duration?: number; data: Uint8Array }) {}
  get type() {
    return this.init.type;
  }
  get timestamp() {
    return this.init.timestamp;
  }
  get duration() {
    return this.init.duration ?? null;
  }
  get byteLength() {
    return this.init.data.length;
  }
  copyTo(to: Uint8Array) {
    to.set(this.init.data);
  }
}

function delayingOpus(preSkip: number, description: Uint8Array | undefined) {
  return class {
    state = 'unconfigured';
    encodeQueueSize = 0;
    private held = preSkip;
    private made = 0;
    constructor(private readonly init: { output: (chunk: FakeChunk, meta?: EncodedAudioChunkMetadata) => void }) {}
    configure() {
      this.state = 'configured';
    }
    encode(x: FakeAudioData) {
      this.held += x.init.numberOfFrames;
      for (; this.held >= 960; this.held -= 960, this.made++) {
        const data = new Uint8Array(4);
        new DataView(data.buffer).setInt32(0, this.made * 960 - preSkip);
        const meta = this.made === 0 ? { decoderConfig: { codec: 'opus', sampleRate: rate, numberOfChannels: 2, description } } : undefined;
        this.init.output(new FakeChunk({ type: 'key', timestamp: 0, duration: 20000, data }), meta);
      }
    }
    flush() {
      return Promise.resolve();
    }
    close() {
      this.state = 'closed';
    }
  };
}

class FakeVideo {
  state = 'unconfigured';
  encodeQueueSize = 0;
  constructor(private readonly init: { output: (chunk: FakeChunk, meta?: EncodedVideoChunkMetadata) => void }) {}
  configure() {
    this.state = 'configured';
  }
  encode(frame: { timestamp: number; duration: number }, options?: { keyFrame?: boolean }) {
    const meta = options?.keyFrame && frame.timestamp === 0 ? { decoderConfig: { codec: 'vp8', codedWidth: 64, codedHeight: 64 } } : undefined;
    this.init.output(new FakeChunk({ type: options?.keyFrame ? 'key' : 'delta', timestamp: frame.timestamp, duration: frame.duration, data: new Uint8Array(8) }), meta);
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

describe('the last Opus packets of a WebM take', () => {
  // Kept up to the one whose sound holds the end, and each timed where its sound is: a packet
  // timed at its own start seems to hold sound it does not, and the one holding the fade
  // out is dropped as if past the end.
  it.each([
    ['the pre-skip its header tells', 312, opusHead(312), 30],
    ['a header telling another pre-skip', 480, opusHead(480), 31],
    ['no header: libopus\'s look-ahead', 312, undefined, 29],
  ])('%s', async (_what, preSkip, description, frames) => {
    const { ALL_FORMATS, BufferSource, EncodedPacketSink, Input } = await import('mediabunny');
    vi.stubGlobal('VideoEncoder', FakeVideo);
    vi.stubGlobal('AudioEncoder', delayingOpus(preSkip, description));
    vi.stubGlobal('AudioData', FakeAudioData);
    vi.stubGlobal('VideoFrame', class {
      constructor(_source: unknown, readonly init: { timestamp: number; duration: number }) {}
      get timestamp() {
        return this.init.timestamp;
      }
      get duration() {
        return this.init.duration;
      }
      close() {}
    });
    vi.stubGlobal('EncodedAudioChunk', FakeChunk);
    vi.stubGlobal('EncodedVideoChunk', FakeChunk);
    const { Take } = await import('./take');
    const { MemorySink } = await import('./take-file');
    const sink = new MemorySink();
    const take = new Take({ format: 'landscape', choice: choices.webm, sampleRate: rate, channels: 2, sink });
    await take.start();
    take.zero = 0;
    const end = Math.round((frames * rate) / 30);
    for (let at = 0; at < end + 4096; at += 128) take.takeAudio({ frame: at, data: [new Float32Array(128), new Float32Array(128)] });
    for (let k = 0; k < frames; k++) await take.frame({} as CanvasImageSource);
    await take.finish();
    const input = new Input({ source: new BufferSource(sink.file.bytes()), formats: ALL_FORMATS });
    const track = await input.getPrimaryAudioTrack();
    const starts: number[] = [];
    const times: number[] = [];
    for await (const p of new EncodedPacketSink(track!).packets()) {
      starts.push(new DataView(p.data.buffer, p.data.byteOffset).getInt32(0));
      times.push(p.timestamp);
    }
    // Each packet is where its sound is (within the container's millisecond).
    starts.forEach((s, i) => expect(Math.abs(times[i] - s / rate)).toBeLessThanOrEqual(0.0011));
    // The last packet holds the end; none after it starts after the end.
    expect(starts.at(-1)! + 960).toBeGreaterThanOrEqual(end);
    expect(starts.at(-1)!).toBeLessThan(end);
  });
});
