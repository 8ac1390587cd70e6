// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installFakeCanvasContexts } from '../testing/fake-context';
import { planar, trimBlock } from './codec-recorder';
import type { ActiveRecording } from './codec-recorder';
import { startMediaRecording } from './media-recorder';
import { startVideoRecorder } from './recorder';
import type { RecorderRoads } from './recorder';
import { currentRecordingTarget, makeRecordingTarget, requestVideoFrame } from './target';
import type { AudioTapPoint } from './audio-tap';
import type { EncodingChoice } from './encodings';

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
  const made: { stream: { tracks: FakeTrack[] }; options: unknown; started: number | undefined }[] = [];
  class Recorder {
    static isTypeSupported = (t: string) => supported.includes(t);
    ondataavailable: ((e: { data: Blob }) => void) | null = null;
    onstop: (() => void) | null = null;
    onerror: ((e: Event) => void) | null = null;
    mimeType: string;
    constructor(stream: { tracks: FakeTrack[] }, options?: { mimeType?: string }) {
      this.mimeType = recorderType ?? options?.mimeType ?? '';
      made.push({ stream, options, started: undefined });
    }
    start(slice: number) {
      made[made.length - 1].started = slice;
      this.ondataavailable?.({ data: new Blob(['ab']) });
      this.ondataavailable?.({ data: new Blob([]) });
    }
    stop() {
      this.ondataavailable?.({ data: new Blob(['cd']) });
      this.onstop?.();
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
    requestVideoFrame(target.canvas);
    expect(captures.map(([r]) => r)).toEqual(rates);
    const used = captures[captures.length - 1][1];
    expect(used.frames).toBe(framesAfterOne);
    if (!requestable) expect(captures[0][1].stopped).toBe(true);
    expect(made[0].stream.tracks).toEqual([used, engineAudio]);
    expect(made[0].options).toEqual({ mimeType: 'video/mp4', videoBitsPerSecond: 8_000_000 });
    expect(made[0].started).toBe(1000);

    const blob = await recording.stop();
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
});

describe('choosing the road', () => {
  const point = { context: { sampleRate: 44100 } } as unknown as AudioTapPoint;
  const audio = {} as MediaStream;
  const choice = { type: 'video/webm;codecs=vp8,opus' } as EncodingChoice;
  const done = (text: string): ActiveRecording => ({ stop: async () => new Blob([text]) });
  const roads = (over: Partial<RecorderRoads>): RecorderRoads => ({
    choose: async () => choice,
    codec: async () => done('codec'),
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
    expect(currentRecordingTarget()?.width).toBe(960);
    expect(await (await recorder.stop()).text()).toBe(want);
    expect(currentRecordingTarget()).toBeNull();
  });

  it.each([
    ['nothing to record with', roads({ choose: async () => null, mediaRecorder: () => false })],
    ['encoders that fail to start', roads({ codec: () => Promise.reject(new Error('This web view cannot record video')) })],
  ])('%s: stopping rejects and the target is gone', async (_what, r) => {
    const recorder = startVideoRecorder('portrait', audio, point, r);
    await expect(recorder.stop()).rejects.toThrow('cannot record video');
    expect(currentRecordingTarget()).toBeNull();
  });

  it('a later recording keeps its target when an earlier one ends', async () => {
    const first = startVideoRecorder('landscape', audio, point, roads({}));
    const second = startVideoRecorder('portrait', audio, point, roads({}));
    await first.stop();
    expect(currentRecordingTarget()?.format).toBe('portrait');
    await second.stop();
  });
});
