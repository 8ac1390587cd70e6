import { describe, expect, it } from 'vitest';
import { ALL_FORMATS, BufferSource, EncodedPacket, EncodedPacketSink, Input } from 'mediabunny';
import { MemorySink, TakeMuxer } from './take-muxer';
import type { MuxChoice, TakeSink } from './take-muxer';
import { TakeBuffer } from './take-file';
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

/** Feeds `frames` video packets on the grid and the audio packets of the same time. */
function feed(muxer: TakeMuxer, choice: MuxChoice, frames: number, size = (k: number) => 3000 + (k % 7) * 500, priming = 0) {
  const clock = new PacketClock(choice.audio.mux, 44100, priming);
  const sent: Uint8Array[] = [];
  let audioTime = 0;
  let audioPackets = 0;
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
      const first = audioPackets++ === 0;
      const ameta = first ? { decoderConfig: { codec: choice.audio.mux === 'aac' ? 'mp4a.40.2' : 'opus', sampleRate: 44100, numberOfChannels: 2, description: choice.audio.mux === 'aac' ? aacConfig : undefined } } : undefined;
      muxer.addAudio(new EncodedPacket(bytes(300, k), 'key', timestamp, duration), ameta);
      audioTime = timestamp + duration;
    }
  }
  return sent;
}

/** A take of `frames` frames muxed in memory. */
async function take(choice: MuxChoice, frames: number, size?: (k: number) => number, capacity = 1 << 16, priming = 0) {
  // A small buffer to start with: the take grows it on the way.
  const sink = new MemorySink(capacity);
  const muxer = new TakeMuxer(choice, 30, () => {}, sink, priming);
  await muxer.start();
  const sent = feed(muxer, choice, frames, size, priming);
  const length = await muxer.finish();
  expect(length).toBe(sink.file.length);
  return { file: sink.file.bytes(), sent };
}

/**
 * A sink that keeps every write as it came, answering each once `gate` lets it; `refuse` fails
 * the n-th write, and from then on the disk is full: a write that would grow the file fails,
 * one over bytes already written does not.
 */
class Recorded implements TakeSink {
  readonly writes: { position: number; bytes: Uint8Array }[] = [];
  inFlight = 0;
  most = 0;
  private full = false;
  constructor(private readonly refuse = -1, private readonly gate = () => new Promise<void>((r) => setTimeout(r, 0))) {}
  async write(bytes: Uint8Array, position: number): Promise<void> {
    this.most = Math.max(this.most, ++this.inFlight);
    try {
      await this.gate();
      this.full ||= this.writes.length === this.refuse;
      if (this.full && position + bytes.length > this.file().length) throw new Error('No space left on device');
      this.writes.push({ position, bytes: bytes.slice() });
    } finally {
      this.inFlight--;
    }
  }
  /** The file the writes make, each at its place, in the order they came. */
  file(): Uint8Array {
    const end = Math.max(0, ...this.writes.map((w) => w.position + w.bytes.length));
    const out = new Uint8Array(end);
    for (const w of this.writes) out.set(w.bytes, w.position);
    return out;
  }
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

/** The contents of every box at `path` (a full box's version and flags included). */
function boxesAt(file: Uint8Array, path: string[]): Uint8Array[] {
  const view = new DataView(file.buffer, file.byteOffset, file.byteLength);
  const inside = (from: number, to: number, rest: string[]): Uint8Array[] => {
    const out: Uint8Array[] = [];
    for (let at = from; at + 8 <= to; at += view.getUint32(at)) {
      if (String.fromCharCode(...file.subarray(at + 4, at + 8)) !== rest[0]) continue;
      const end = at + view.getUint32(at);
      // meta is a full box: its children start after version and flags.
      out.push(...(rest.length === 1 ? [file.subarray(at + 8, end)] : inside(at + 8 + (rest[0] === 'meta' ? 4 : 0), end, rest.slice(1))));
    }
    return out;
  };
  return inside(0, file.length, path);
}

/** The priming an audio track's edit list skips, and the one its iTunSMPB tells (null: none). */
function primingOf(file: Uint8Array) {
  const audioTrak = boxesAt(file, ['moov', 'trak']).find((t) => new TextDecoder().decode(t).includes('soun'))!;
  const elst = boxesAt(audioTrak, ['edts', 'elst'])[0];
  // Version 0: entry count, then segment duration and media time of the first entry.
  const edit = elst ? new DataView(elst.buffer, elst.byteOffset).getInt32(12) : null;
  const data = boxesAt(file, ['moov', 'udta', 'meta', 'ilst', '----', 'data'])[0];
  const smpb = data ? parseInt(new TextDecoder().decode(data.subarray(8)).trim().split(/\s+/)[1], 16) : null;
  return { edit, smpb };
}

const mp4: MuxChoice = { container: 'mp4', video: { mux: 'avc' }, audio: { mux: 'aac' } };
const webm: MuxChoice = { container: 'webm', video: { mux: 'vp8' }, audio: { mux: 'opus' } };

describe('a take in its container', () => {
  it('MP4: the index first, then fragments, every video packet one frame step long, the audio back to back', async () => {
    const { file, sent } = await take(mp4, 95);
    const boxes = topBoxes(file);
    expect(boxes.slice(0, 2)).toEqual(['ftyp', 'moov']);
    expect(boxes.filter((b) => b === 'moof').length).toBeGreaterThanOrEqual(2);  // from each key frame on
    expect(boxes.at(-1)).toBe('mfra');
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

  it('media data much larger than the buffer first held is kept whole', async () => {
    // 90 frames of 100 kB in a buffer of 64 kB to start with.
    const { file, sent } = await take(mp4, 90, () => 100_000);
    const { video } = await packetsOf(file);
    expect(video.every((p, k) => p.data.length === sent[k].length && p.data[77] === sent[k][77])).toBe(true);
  });
});

describe('the priming of the audio encoder in the file', () => {
  // Whatever an encoder starts with, every reader must play the take's first sample with its
  // first frame: the edit list skips the priming (GStreamer, Chromium, mediabunny), and so
  // does the iTunes priming tag (ffmpeg, which ignores the start of an edit list in a
  // fragmented file).
  it.each([
    ['none', 0, { edit: null, smpb: null }],
    ['one frame', 1024, { edit: 1024, smpb: 1024 }],
    ['1600 samples (voaacenc)', 1600, { edit: 1600, smpb: 1600 }],
  ])('%s: marked in the file, the sound read back starting with the picture', async (_what, priming, marks) => {
    const { file } = await take(mp4, 40, undefined, 1 << 16, priming);
    expect(primingOf(file)).toEqual(marks);
    const { video, audio } = await packetsOf(file);
    expect(video[0].timestamp).toBe(0);
    // The reader follows the edit list alone: the tag does not skip the priming a second time.
    audio.forEach((p, i) => expect(p.timestamp).toBeCloseTo((i * 1024 - priming) / 44100, 6));
  });

  it('WebM tells none: Opus has its pre-skip in its own header', async () => {
    const sink = new MemorySink(1 << 16);
    const muxer = new TakeMuxer(webm, 30, () => {}, sink, 1600);
    await muxer.start();
    feed(muxer, webm, 10);
    await muxer.finish();
    expect(new TextDecoder().decode(sink.file.bytes())).not.toContain('iTunSMPB');
  });
});

describe('a take written as it is made', () => {
  it.each([
    ['MP4', mp4, 150],
    ['WebM', webm, 150],
  ])('%s: the writes come one at a time, whole, and make the file that plays', async (_name, choice, frames) => {
    const sink = new Recorded();
    const muxer = new TakeMuxer(choice, 30, () => {}, sink);
    await muxer.start();
    const sent = feed(muxer, choice, frames);
    const length = await muxer.finish();
    expect(sink.most).toBe(1);
    expect(sink.writes.length).toBeGreaterThan(3);  // on the way, not at the end
    const file = sink.file();
    expect(file.length).toBe(length);
    const { video } = await packetsOf(file);
    expect(video.map((p) => [...p.data])).toEqual(sent.map((d) => [...d]));
    if (choice === mp4) {
      // A fragmented file only appends, but for its head rewritten in place at the end, its size kept.
      let end = 0;
      for (const w of sink.writes.slice(0, -1)) {
        expect(w.position).toBe(end);
        end += w.bytes.length;
      }
      const last = sink.writes.at(-1)!;
      expect(topBoxes(last.bytes)).toEqual(['moov']);
      expect(last.position).toBe(boxesAt(file, ['ftyp'])[0].length + 8);
      expect(end).toBe(length);
    }
  });

  it('the first write held back holds every later one back, whatever the encoders give meanwhile', async () => {
    let open = () => {};
    const held = new Promise<void>((r) => (open = r));
    const sink = new Recorded(-1, () => held);
    const muxer = new TakeMuxer(mp4, 30, () => {}, sink);
    await muxer.start();
    feed(muxer, mp4, 150);
    await new Promise((r) => setTimeout(r, 20));
    expect(sink.writes).toHaveLength(0);
    expect(sink.inFlight).toBe(1);
    open();
    await muxer.finish();
    expect(sink.most).toBe(1);
  });

  it('a write that fails ends the take with its message; the whole fragments before it still play', async () => {
    const failures: unknown[] = [];
    // The writes: the file's header, then the index with the first fragment, the second fragment, …
    const sink = new Recorded(3);
    const muxer = new TakeMuxer(mp4, 30, (e) => failures.push(e), sink);
    await muxer.start();
    const sent = feed(muxer, mp4, 300);
    await expect(muxer.finish()).rejects.toThrow('No space left on device');
    expect(failures).toHaveLength(1);
    expect((failures[0] as Error).message).toBe('No space left on device');
    expect(muxer.failed).toBe(failures[0]);
    const kept = muxer.kept;
    const file = sink.file();
    expect(kept).toBe(file.length);
    expect(topBoxes(file)).toEqual(['ftyp', 'moov', 'moof', 'mdat', 'moof', 'mdat']);
    const { video } = await packetsOf(file.subarray(0, kept));
    expect(video.map((p) => [...p.data])).toEqual(sent.slice(0, 120).map((d) => [...d]));
    await muxer.cancel();
  });

  it('a WebM that failed keeps nothing: its header is only right at the end', async () => {
    const muxer = new TakeMuxer(webm, 30, () => {}, new Recorded(2));
    await muxer.start();
    feed(muxer, webm, 150);
    await expect(muxer.finish()).rejects.toThrow('No space left on device');
    expect(muxer.kept).toBe(0);
  });
});

/** The lengths the head tells, in seconds: the movie header's, the fragment-duration box's (null: none), each track header's. */
function headLengths(file: Uint8Array) {
  const u = (b: Uint8Array, at: number, wide: boolean) => {
    const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    return wide ? Number(v.getBigUint64(at)) : v.getUint32(at);
  };
  const mvhd = boxesAt(file, ['moov', 'mvhd'])[0];
  const wide = mvhd[0] === 1;
  const scale = u(mvhd, wide ? 20 : 12, false);
  const movie = u(mvhd, wide ? 24 : 16, wide) / scale;
  const mehd = boxesAt(file, ['moov', 'mvex', 'mehd'])[0];
  const fragments = mehd ? u(mehd, 4, mehd[0] === 1) / scale : null;
  const tracks = boxesAt(file, ['moov', 'trak', 'tkhd']).map((t) => u(t, t[0] === 1 ? 28 : 20, t[0] === 1) / scale);
  // Each media's own length, from its first sample (the priming included), in its own time scale.
  const media = boxesAt(file, ['moov', 'trak', 'mdia', 'mdhd']).map((m) => u(m, m[0] === 1 ? 24 : 16, m[0] === 1) / u(m, m[0] === 1 ? 20 : 12, false));
  return { movie, fragments, tracks, media };
}

describe('the length a finished take\'s head tells', () => {
  // A reader that takes the length from the head (Firefox) showed 0 s, then a few seconds: the head
  // must tell it, the movie's and each track's, with the file still written as it is made.
  it.each([
    ['one fragment', 40, 0],
    ['a few fragments', 95, 0],
    ['a few fragments, the sound primed', 95, 1600],
    ['ten seconds', 300, 1024],
  ])('%s (%i frames, priming %i): the movie, its fragments and each track as long as they play', async (_what, frames, priming) => {
    const { file } = await take(mp4, frames, undefined, 1 << 16, priming);
    const { video, audio } = await packetsOf(file);
    const lengths = headLengths(file);
    const videoEnd = video.at(-1)!.timestamp + video.at(-1)!.duration;
    const audioEnd = audio.at(-1)!.timestamp + audio.at(-1)!.duration;
    expect(videoEnd).toBeCloseTo(frames / 30, 5);
    expect(lengths.tracks[0]).toBeCloseTo(videoEnd, 4);
    expect(lengths.tracks[1]).toBeCloseTo(audioEnd, 4);
    expect(lengths.movie).toBeCloseTo(Math.max(videoEnd, audioEnd), 4);
    expect(lengths.fragments).toBe(lengths.movie);
    expect(lengths.media[0]).toBeCloseTo(videoEnd, 4);
    expect(lengths.media[1]).toBeCloseTo(audioEnd + priming / 44100, 4);
    // The room for the fragment-duration box came out of the user data: the head is as long as the muxer made it.
    expect(boxesAt(file, ['moov', 'udta', 'free'])).toHaveLength(0);
    expect(primingOf(file)).toEqual(priming ? { edit: priming, smpb: priming } : { edit: null, smpb: null });
  });
});

describe('a take cut by a failed write', () => {
  // The writes: the file's header, then the index with the first fragment, the second fragment, …
  it.each([
    ['the second fragment', 2, 2],
    ['the third fragment', 3, 4],
    ['the fifth fragment', 5, 8],
  ])('at %s: the part kept tells its own length, its last sound made silent in place', async (_where, refuse, seconds) => {
    const sink = new Recorded(refuse);
    const muxer = new TakeMuxer(mp4, 30, () => {}, sink, 1600);
    await muxer.start();
    const sentAudio: Uint8Array[] = [];
    const add = muxer.addAudio.bind(muxer);
    muxer.addAudio = (packet, meta) => (sentAudio.push(packet.data), add(packet, meta));
    const sent = feed(muxer, mp4, 300, undefined, 1600);
    await expect(muxer.finish()).rejects.toThrow('No space left on device');
    const kept = await muxer.cut();
    expect(kept.length).toBe(muxer.kept);
    const file = sink.file().subarray(0, kept.length);
    const { video, audio } = await packetsOf(file);
    expect(video.map((p) => [...p.data])).toEqual(sent.slice(0, seconds * 30).map((d) => [...d]));
    expect(kept.seconds).toBeCloseTo(seconds, 1);
    const lengths = headLengths(file);
    expect(lengths.tracks[0]).toBeCloseTo(seconds, 4);
    expect(lengths.tracks[1]).toBeCloseTo(audio.at(-1)!.timestamp + audio.at(-1)!.duration, 4);
    expect(lengths.movie).toBeCloseTo(kept.seconds, 4);
    expect(lengths.fragments).toBe(lengths.movie);
    expect(lengths.media[0]).toBeCloseTo(seconds, 4);
    expect(lengths.media[1]).toBeCloseTo(lengths.tracks[1] + 1600 / 44100, 4);
    // The last packets of sound are others of the same size; every one before is as it was sent.
    const n = audio.length;
    audio.slice(0, n - 3).forEach((p, i) => expect([...p.data]).toEqual([...sentAudio[i]]));
    audio.slice(n - 3).forEach((p, i) => {
      expect(p.data.length).toBe(sentAudio[n - 3 + i].length);
      expect([...p.data]).not.toEqual([...sentAudio[n - 3 + i]]);
    });
    // Nothing was written past the part kept after the failure.
    expect(Math.max(...sink.writes.slice(refuse).map((w) => w.position + w.bytes.length))).toBeLessThanOrEqual(kept.length);
  });

  it('with nothing whole to keep, nothing is rewritten', async () => {
    const sink = new Recorded(1);
    const muxer = new TakeMuxer(mp4, 30, () => {}, sink);
    await muxer.start();
    feed(muxer, mp4, 200);
    await expect(muxer.finish()).rejects.toThrow('No space left on device');
    expect(await muxer.cut()).toEqual({ length: 0, seconds: 0 });
    expect(sink.writes).toHaveLength(1);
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
