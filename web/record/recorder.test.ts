// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeCanvasContexts } from '../testing/fake-context';
import { PacketClock, fadeEnds, planar, trimBlock } from './audio-timeline';
import type { ActiveRecording } from './worker-recorder';
import { startMediaRecording } from './media-recorder';
import { EncoderProbe, isVideoRecordingSupported, startVideoRecorder } from './recorder';
import type { RecorderRoads } from './recorder';
import { currentRecordingTarget, makeRecordingTarget, requestVideoFrame } from './target';
import type { AudioTapPoint } from './audio-tap';
import type { EncodingChoice } from './encodings';
import type { TakeFile, VideoFile } from './formats';

beforeAll(() => {
  installFakeCanvasContexts();
});

const block = (frame: number, length: number) => ({
  frame,
  data: [Float32Array.from({ length }, (_, i) => frame + i), Float32Array.from({ length }, (_, i) => -(frame + i))],
});

describe('cutting tapped audio to the timeline', () => {
  it.each([
    ['inside', 100, 4, 0, 1000, [100, 101, 102, 103]],
    ['starting before the zero', 100, 4, 102, 1000, [102, 103]],
    ['running past the end', 100, 4, 0, 101, [100]],
    ['both', 100, 4, 101, 103, [101, 102]],
    ['wholly before', 100, 4, 104, 1000, null],
    ['wholly after', 100, 4, 0, 100, null],
  ])('a block %s', (_what, frame, length, from, to, want) => {
    const cut = trimBlock(block(frame, length), from, to);
    if (want === null) return expect(cut).toBeNull();
    expect(cut?.frame).toBe(want[0]);
    expect([...cut!.data[0]]).toEqual(want);
    expect([...cut!.data[1]]).toEqual(want.map((x) => -x));
  });

  const ones = (frame: number, length: number) => ({ frame, data: [new Float32Array(length).fill(1), new Float32Array(length).fill(-1)] });
  it.each([
    ['at the take start: rises from near silence', 0, 4, 100, [0.125, 0.375, 0.625, 0.875]],
    ['inside the take: as it was', 10, 4, 100, [1, 1, 1, 1]],
    ['at the take end: falls to near silence', 96, 4, 100, [0.875, 0.625, 0.375, 0.125]],
    ['in a take shorter than both ramps: never above either', 2, 2, 6, [0.625, 0.625]],
  ])('a block %s', (_what, frame, length, to, want) => {
    const faded = fadeEnds(ones(frame, length), 0, to, 4);
    expect([...faded.data[0]]).toEqual(want);
    expect([...faded.data[1]]).toEqual(want.map((x) => -x));
  });

  it('AAC packets start one priming frame before zero, back to back', () => {
    const clock = new PacketClock('aac', 48000, 1024);
    expect([clock.take(), clock.take()].map((p) => p.timestamp * 48000)).toEqual([-1024, 0]);
  });

  it('planes lie end to end', () => {
    expect([...planar(block(5, 3).data)]).toEqual([5, 6, 7, -5, -6, -7]);
  });
});

/** A canvas capture track and the media recorder around it, as far as the recording uses them. */
class FakeTrack {
  stopped = false;
  frames = 0;
  constructor(readonly kind: 'audio' | 'video', requestable: boolean) {
    if (requestable) Object.assign(this, { requestFrame: () => this.frames++ });
  }
  stop() {
    this.stopped = true;
  }
}

function fakeMediaRecorder(supported: string[], recorderType?: string) {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const made: { stream: { tracks: FakeTrack[] }; options: unknown; started: number | undefined; recorder: any }[] = [];
  class Recorder {
    static isTypeSupported = (t: string) => supported.includes(t);
    ondataavailable: ((e: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    onerror: ((e: Event) => void) | null = null;
    mimeType: string;
    state = 'inactive';
    stops = 0;
    constructor(stream: { tracks: FakeTrack[] }, options?: { mimeType?: string }) {
      this.mimeType = recorderType ?? options?.mimeType ?? '';
      made.push({ stream, options, started: undefined, recorder: this });
    }
    start(slice: number) {
      this.state = 'recording';
      made[made.length - 1].started = slice;
      this.ondataavailable?.({ data: new Blob(['ab']) });
      this.ondataavailable?.({ data: new Blob([]) });
    }
    stop() {
      if (this.state === 'inactive') throw new Error('InvalidStateError');
      this.stops++;
      this.state = 'inactive';
      this.ondataavailable?.({ data: new Blob(['cd']) });
      this.onstop?.();
    }
    /** As a recorder that fails on its own: the error, then it stops by itself. */
    fail(message: string) {
      this.onerror?.(Object.assign(new Event('error'), { error: { name: 'UnknownError', message } }));
      if (this.state !== 'inactive') this.stop();
    }
  }
  vi.stubGlobal('MediaRecorder', Recorder);
  vi.stubGlobal('MediaStream', class {
    constructor(readonly tracks: FakeTrack[]) {}
    getVideoTracks() {
      return this.tracks.filter((t) => t.kind === 'video');
    }
  });
  return made;
}

function captureWith(requestable: boolean) {
  const captures: [number, FakeTrack][] = [];
  HTMLCanvasElement.prototype.captureStream = function (rate?: number) {
    const track = new FakeTrack('video', requestable && rate === 0);
    captures.push([rate ?? -1, track]);
    return { getVideoTracks: () => [track] } as unknown as MediaStream;
  };
  return captures;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the media recorder road', () => {
  const engineAudio = new FakeTrack('audio', false);
  const audioStream = { getAudioTracks: () => [engineAudio] } as unknown as MediaStream;

  it.each([
    ['frames on request', true, [0], 1],
    ['a track that cannot be asked: 30 a second', false, [0, 30], 0],
  ])('%s', async (_what, requestable, rates, framesAfterOne) => {
    const captures = captureWith(requestable);
    const made = fakeMediaRecorder(['video/mp4']);
    const target = makeRecordingTarget('landscape');
    const recording = startMediaRecording(target, audioStream);
    requestVideoFrame(target.canvas!);
    expect(captures.map(([r]) => r)).toEqual(rates);
    const used = captures[captures.length - 1][1];
    expect(used.frames).toBe(framesAfterOne);
    if (!requestable) expect(captures[0][1].stopped).toBe(true);
    expect(made[0].stream.tracks).toEqual([used, engineAudio]);
    expect(made[0].options).toEqual({ mimeType: 'video/mp4', videoBitsPerSecond: 8_000_000 });
    expect(made[0].started).toBe(1000);

    const blob = (await recording.stop()) as Blob;
    expect(await blob.text()).toBe('abcd');
    expect(blob.type).toBe('video/mp4');
    // The picture is released; the engine's sound goes on.
    expect(used.stopped).toBe(true);
    expect(engineAudio.stopped).toBe(false);
    expect(currentRecordingTarget()).toBeNull();
  });

  it.each([
    ['no preferred type: the recorder\'s own defaults and type', [], 'video/x-matroska', undefined, 'video/x-matroska'],
    ['no type at all reads as WebM', [], '', undefined, 'video/webm'],
  ])('%s', async (_what, supported, own, options, type) => {
    captureWith(true);
    const made = fakeMediaRecorder(supported, own);
    const blob = await startMediaRecording(makeRecordingTarget('portrait'), audioStream).stop();
    expect(made[0].options).toBe(options);
    expect(blob.type).toBe(type);
  });

  it('a recorder that fails on the way tells it at once, and stopping it afterwards settles with the error', async () => {
    captureWith(true);
    const made = fakeMediaRecorder(['video/webm']);
    const target = makeRecordingTarget('landscape');
    const recording = startMediaRecording(target, audioStream);
    made[0].recorder.fail('the disk is full');
    await expect(recording.failure).resolves.toMatchObject({ message: 'the disk is full' });
    await expect(recording.stop()).rejects.toThrow('the disk is full');
    expect(made[0].recorder.stops).toBe(1);
    expect(currentRecordingTarget()).toBeNull();
  });
});

describe('choosing the road', () => {
  const point = { context: { sampleRate: 44100 } } as unknown as AudioTapPoint;
  const audio = {} as MediaStream;
  const choice = { type: 'video/webm;codecs=vp8,opus' } as EncodingChoice;
  const done = (text: string, failure?: Promise<unknown>): ActiveRecording => ({ stop: async () => new Blob([text]), failure });
  const text = async (v: VideoFile) => (v instanceof Blob ? v.text() : new TextDecoder().decode((v as TakeFile).bytes));
  const roads = (over: Partial<RecorderRoads>): RecorderRoads => ({
    choose: async () => choice,
    sound: () => ({ port: {} as MessagePort, tap: new Promise(() => {}), zero: new Promise(() => {}), release() {} }),
    codec: async () => ({ ...done('codec'), type: choice.type }),
    media: () => done('media'),
    webCodecs: () => true,
    mediaRecorder: () => true,
    ...over,
  });

  it.each([
    ['encoders with a pair', roads({}), point, 'codec'],
    ['encoders without a pair', roads({ choose: async () => null }), point, 'media'],
    ['no tap to take the sound from', roads({}), undefined, 'media'],
    ['no encoders', roads({ webCodecs: () => false }), point, 'media'],
  ])('%s → %s', async (_what, r, tap, want) => {
    const recorder = startVideoRecorder('landscape', audio, tap, r);
    await vi.waitFor(() => expect(currentRecordingTarget()?.width).toBe(960));
    // The worker composes its own frames: the page holds no video canvas then.
    expect(!!currentRecordingTarget()?.canvas).toBe(want === 'media');
    // Only the encoders' road knows the file's type before the file is whole.
    expect(await recorder.type).toBe(want === 'codec' ? choice.type : null);
    expect(await text(await recorder.stop())).toBe(want);
    expect(currentRecordingTarget()).toBeNull();
  });

  it.each([
    ['nothing to record with', roads({ choose: async () => null, mediaRecorder: () => false })],
    ['encoders that fail to start', roads({ codec: () => Promise.reject(new Error('This web view cannot record video')) })],
  ])('%s: told at once, stopping rejects too, and the target is gone', async (_what, r) => {
    const recorder = startVideoRecorder('portrait', audio, point, r);
    await expect(recorder.failure).resolves.toMatchObject({ message: 'This web view cannot record video' });
    await expect(recorder.stop()).rejects.toThrow('cannot record video');
    await expect(recorder.type).resolves.toBeNull();
    expect(currentRecordingTarget()).toBeNull();
  });

  it('a take that fails on the way is told at once and lets its target go', async () => {
    let fail: (e: Error) => void = () => {};
    const failure = new Promise<unknown>((resolve) => (fail = resolve));
    const recorder = startVideoRecorder('landscape', audio, point, roads({ codec: async () => done('codec', failure) }));
    await vi.waitFor(() => expect(currentRecordingTarget()).not.toBeNull());
    fail(new Error('the encoder stopped'));
    await expect(recorder.failure).resolves.toMatchObject({ message: 'the encoder stopped' });
    expect(currentRecordingTarget()).toBeNull();
  });

  it('a later recording keeps its target when an earlier one ends', async () => {
    const first = startVideoRecorder('landscape', audio, point, roads({}));
    await vi.waitFor(() => expect(currentRecordingTarget()).not.toBeNull());
    const second = startVideoRecorder('portrait', audio, point, roads({}));
    await vi.waitFor(() => expect(currentRecordingTarget()?.format).toBe('portrait'));
    await first.stop();
    expect(currentRecordingTarget()?.format).toBe('portrait');
    await second.stop();
  });
});

describe('whether this web view can record', () => {
  const pair = { type: 'video/mp4' } as EncodingChoice;
  const context = () => {
    const listeners: (() => void)[] = [];
    return {
      state: 'suspended',
      sampleRate: 48000,
      addEventListener: (_: string, l: () => void) => listeners.push(l),
      removeEventListener: () => {},
      run() {
        this.state = 'running';
        for (const l of listeners) l();
      },
    };
  };

  it.each([
    ['a pair for either shape', { landscape: null, portrait: pair }, true],
    ['no pair', { landscape: null, portrait: null }, false],
  ])('%s: the probe, asked once the context runs, decides', async (_what, choices, want) => {
    vi.stubGlobal('VideoEncoder', class {});
    vi.stubGlobal('AudioEncoder', class {});
    vi.stubGlobal('VideoFrame', class {});
    vi.stubGlobal('AudioData', class {});
    vi.stubGlobal('AudioWorkletNode', class {});
    vi.stubGlobal('OffscreenCanvas', class {});
    vi.stubGlobal('Worker', class {});
    vi.stubGlobal('MediaRecorder', undefined);
    const asked: number[] = [];
    const probe = new EncoderProbe(async (rate) => (asked.push(rate), choices));
    const answered = vi.fn();
    probe.onAnswer(answered);
    const ctx = context();
    probe.whenRunning(ctx as unknown as BaseAudioContext);
    // Before the probe has answered, the encoders' presence is the answer.
    expect(asked).toEqual([]);
    expect(isVideoRecordingSupported(probe)).toBe(true);
    ctx.run();
    await vi.waitFor(() => expect(answered).toHaveBeenCalled());
    expect(asked).toEqual([48000]);
    expect(isVideoRecordingSupported(probe)).toBe(want);
  });
});
