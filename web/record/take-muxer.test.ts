import { describe, expect, it } from 'vitest';
import { ALL_FORMATS, BufferSource, EncodedPacket, EncodedPacketSink, Input } from 'mediabunny';
import { TakeMuxer } from './take-muxer';
import type { MuxChoice } from './take-muxer';
import { TakeBuffer, moveIndexFirst } from './take-file';
import { PacketClock } from './audio-timeline';

// A real encoder's H.264 configuration record (High, level 4.0) and AAC's for 44.1 kHz stereo.
const avcRecord = Uint8Array.from(
  '01640028ffe1001e67640028acb403c0113f2e02d4040405000003000100000300028f1832a001000468ee3cb0'.match(/../g)!.map((h) => parseInt(h, 16)),
);
const aacConfig = Uint8Array.from([0x12, 0x10]);

const bytes = (n: number, seed: number) => Uint8Array.from({ length: n }, (_, i) => (i * 31 + seed) & 0xff);
const topBoxes = (file: Uint8Array) => {
  const out: string[] = [];
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  for (let at = 0; at < file.length; at += view.getUint32(at)) out.push(String.fromCharCode(...file.subarray(at + 4, at + 8)));
  return out;
};

/** A take of `frames` video packets on the grid and the audio packets of the same time, muxed. */
async function take(choice: MuxChoice, frames: number, size = (k: number) => 3000 + (k % 7) * 500, capacity = 1 << 16) {
  // A small buffer to start with: the take grows it on the way.
  const muxer = new TakeMuxer(choice, 30, () => {}, capacity);
  await muxer.start();
  const clock = new PacketClock(choice.audio.mux, 44100);
  const sent: Uint8Array[] = [];
  let audioTime = 0;
  for (let k = 0; k < frames; k++) {
    const data = bytes(size(k), k);
    sent.push(data);
    // Grid times in whole microseconds, as the encoder gets them.
    const t = Math.round((k * 1e6) / 30) / 1e6;
    const next = Math.round(((k + 1) * 1e6) / 30) / 1e6;
    const meta = k === 0 ? { decoderConfig: { codec: choice.video.mux === 'avc' ? 'avc1.640028' : 'vp8', codedWidth: 1920, codedHeight: 1080, description: choice.video.mux === 'avc' ? avcRecord : undefined } } : undefined;
    muxer.addVideo(new EncodedPacket(data, k % 60 === 0 ? 'key' : 'delta', t, next - t), meta);
    while (audioTime < next) {
      const { timestamp, duration } = clock.take();
      const first = timestamp === 0;
      const ameta = first ? { decoderConfig: { codec: choice.audio.mux === 'aac' ? 'mp4a.40.2' : 'opus', sampleRate: 44100, numberOfChannels: 2, description: choice.audio.mux === 'aac' ? aacConfig : undefined } } : undefined;
      muxer.addAudio(new EncodedPacket(bytes(300, k), 'key', timestamp, duration), ameta);
      audioTime = timestamp + duration;
    }
  }
  return { file: await muxer.finish(), sent };
}

async function packetsOf(file: Uint8Array) {
  const input = new Input({ source: new BufferSource(file), formats: ALL_FORMATS });
  const video = (await input.getPrimaryVideoTrack())!;
  const audio = (await input.getPrimaryAudioTrack())!;
  const read = async (track: typeof video | typeof audio) => {
    const sink = new EncodedPacketSink(track);
    const out: EncodedPacket[] = [];
    for await (const p of sink.packets()) out.push(p);
    return out;
  };
  return { video: await read(video), audio: await read(audio), rate: await video.computePacketStats() };
}

const mp4: MuxChoice = { container: 'mp4', video: { mux: 'avc' }, audio: { mux: 'aac' } };
const webm: MuxChoice = { container: 'webm', video: { mux: 'vp8' }, audio: { mux: 'opus' } };

describe('a take in its container', () => {
  it('MP4: the index before the media data, every video packet one frame step long, the audio back to back', async () => {
    const { file, sent } = await take(mp4, 95);
    expect(topBoxes(file)).toEqual(['ftyp', 'moov', 'mdat']);
    const { video, audio, rate } = await packetsOf(file);
    expect(video).toHaveLength(95);
    video.forEach((p, k) => {
      expect(p.timestamp).toBeCloseTo(k / 30, 6);
      expect(p.duration).toBeCloseTo(1 / 30, 6);
      expect([...p.data]).toEqual([...sent[k]]);
    });
    expect(rate.averagePacketRate).toBeCloseTo(30, 3);
    audio.forEach((p, i) => expect(p.timestamp).toBeCloseTo((i * 1024) / 44100, 6));
  });

  it('WebM: both tracks read back in order', async () => {
    const { file, sent } = await take(webm, 40);
    const { video, audio } = await packetsOf(file);
    expect(video.map((p) => [...p.data])).toEqual(sent.map((d) => [...d]));
    video.forEach((p, k) => expect(p.timestamp).toBeCloseTo(k / 30, 3));
    audio.forEach((p, i) => expect(p.timestamp).toBeCloseTo(i * 0.02, 3));
  });

  it('media data much larger than the buffer first held is kept and moved whole', async () => {
    // 90 frames of 100 kB in a buffer of 64 kB to start with.
    const { file, sent } = await take(mp4, 90, () => 100_000);
    const { video } = await packetsOf(file);
    expect(video.every((p, k) => p.data.length === sent[k].length && p.data[77] === sent[k][77])).toBe(true);
  });
});

describe('the take buffer', () => {
  it('writes at any position, grows past its capacity, and views what was written', () => {
    const f = new TakeBuffer(8);
    f.write(bytes(20, 0), 0);
    f.write(Uint8Array.from([9, 9, 9]), 6);
    expect(f.length).toBe(20);
    const want = bytes(20, 0);
    want.set([9, 9, 9], 6);
    expect([...f.bytes()]).toEqual([...want]);
    expect([...f.read(14, 10)]).toEqual([...want.subarray(14)]);
  });

  it.each([
    ['not an MP4', [['free', 16]]],
    ['the index already first', [['ftyp', 16], ['moov', 8], ['mdat', 24]]],
    ['boxes that do not tile the file', [['ftyp', 16], ['mdat', 400]]],
  ])('%s: left as it is', (_what, boxes) => {
    const f = new TakeBuffer(16);
    let at = 0;
    for (const [type, size] of boxes as [string, number][]) {
      const head = new Uint8Array(8);
      new DataView(head.buffer).setUint32(0, size);
      head.set([...type].map((c) => c.charCodeAt(0)), 4);
      f.write(head, at);
      at += Math.min(size, 24);
    }
    const before = [...f.bytes()];
    moveIndexFirst(f);
    expect([...f.bytes()]).toEqual(before);
  });
});

describe('audio packet times', () => {
  it.each([
    ['aac', 44100, 1024 / 44100],
    ['aac', 48000, 1024 / 48000],
    ['opus', 48000, 0.02],
  ])('%s at %i: back to back, %f s each, whatever the encoder told', (codec, rate, step) => {
    const clock = new PacketClock(codec, rate);
    const times = Array.from({ length: 5 }, () => clock.take());
    times.forEach((t, i) => {
      expect(t.timestamp).toBeCloseTo(i * step, 9);
      expect(t.duration).toBeCloseTo(step, 9);
    });
  });
});
