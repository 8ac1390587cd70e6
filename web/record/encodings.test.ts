import { describe, expect, it } from 'vitest';
import { chooseEncoding, videoEncoderConfig, webmStartBitsPerSecond } from './encodings';
import type { EncoderSupport } from './encodings';
import { recordingTimestamp, takeVideoBitsPerSecond, videoFileName, webmVideoBitsPerSecond } from './formats';
import { preferredRecorderType } from './media-recorder';

/** A web view whose encoders take exactly these codec strings. */
const offering = (...codecs: string[]): EncoderSupport => ({
  video: async (c) => codecs.includes(c.codec),
  audio: async (c) => codecs.includes(c.codec),
});

describe('the encoder pair in the order of the type preference', () => {
  it.each([
    ['everything', ['avc1.640028', 'avc1.42e028', 'mp4a.40.2', 'vp09.00.40.08', 'vp8', 'opus'], 'video/mp4;codecs=avc1,mp4a.40.2', 'mp4'],
    ['only the baseline H.264 profile', ['avc1.42e028', 'mp4a.40.2', 'vp8', 'opus'], 'video/mp4', 'mp4'],
    ['only WebM (the base and good plugins)', ['vp09.00.40.08', 'vp8', 'opus'], 'video/webm;codecs=vp9,opus', 'webm'],
    ['only VP8', ['vp8', 'opus'], 'video/webm;codecs=vp8,opus', 'webm'],
    ['H.264 without AAC', ['avc1.640028', 'vp8', 'opus'], 'video/webm;codecs=vp8,opus', 'webm'],
  ])('%s → %s', async (_what, codecs, type, ext) => {
    const choice = await chooseEncoding('landscape', 44100, 2, offering(...codecs));
    expect(choice?.type).toBe(type);
    expect(videoFileName(choice!.type, new Date(0)).endsWith(`.${ext}`)).toBe(true);
  });

  it.each([
    ['no encoders', [] as string[]],
    ['video without any audio encoder', ['avc1.640028', 'vp8']],
  ])('%s → none', async (_what, codecs) => {
    await expect(chooseEncoding('portrait', 48000, 2, offering(...codecs))).resolves.toBeNull();
  });

  it.each([
    ['landscape', 1920, 1080],
    ['portrait', 1080, 1920],
  ] as const)('%s frames are %i × %i at the take bit rate', async (format, width, height) => {
    const seen: VideoEncoderConfig[] = [];
    const support: EncoderSupport = { video: async (c) => (seen.push(c), true), audio: async () => true };
    const choice = await chooseEncoding(format, 44100, 2, support);
    expect(seen[0]).toMatchObject({ width, height, bitrate: takeVideoBitsPerSecond, framerate: 30 });
    expect(videoEncoderConfig(choice!, format).avc).toEqual({ format: 'avc' });
  });
});

describe('the bit rate an H.264 encoder is asked for', () => {
  it.each([
    ['counts with the take\'s rate', 30, undefined, takeVideoBitsPerSecond],
    ['tells no rate', null, undefined, takeVideoBitsPerSecond],
    ['counts one frame a second whatever it is told', 1, 1, takeVideoBitsPerSecond / 30],
    ['counts 60 frames a second', 60, 60, takeVideoBitsPerSecond * 2],
  ])('an encoder that %s', async (_what, told, encoderFrameRate, bitrate) => {
    const asked: VideoEncoderConfig[] = [];
    const support: EncoderSupport = {
      video: async () => true,
      audio: async () => true,
      frameRate: async (c) => (asked.push(c), told),
    };
    const choice = await chooseEncoding('landscape', 48000, 2, support);
    expect(asked).toHaveLength(1);
    expect(asked[0]).toMatchObject({ width: 1920, height: 1080, bitrate: takeVideoBitsPerSecond });
    expect(choice!.encoderFrameRate).toBe(encoderFrameRate);
    expect(videoEncoderConfig(choice!, 'landscape').bitrate).toBe(Math.round(bitrate));
    // An MP4 take starts at its own rate.
    expect(videoEncoderConfig(choice!, 'landscape', true)).toEqual(videoEncoderConfig(choice!, 'landscape'));
  });

  it.each([
    ['counts with the take\'s rate', 30, undefined, webmVideoBitsPerSecond],
    ['tells nothing', null, undefined, webmVideoBitsPerSecond],
    ['counts one frame a second whatever it is told', 1, 1, webmVideoBitsPerSecond / 30],
  ])('a WebM pair is tried for its rate too: an encoder that %s', async (_what, told, encoderFrameRate, bitrate) => {
    const asked: VideoEncoderConfig[] = [];
    const support: EncoderSupport = {
      video: async (c) => c.codec.startsWith('vp'),
      audio: async () => true,
      frameRate: async (c) => (asked.push(c), told),
    };
    const choice = await chooseEncoding('portrait', 48000, 2, support);
    expect(choice!.container).toBe('webm');
    expect(asked.map((c) => c.codec)).toEqual(['vp09.00.40.08']);
    expect(choice!.encoderFrameRate).toBe(encoderFrameRate);
    expect(videoEncoderConfig(choice!, 'portrait').bitrate).toBe(Math.round(bitrate));
    // Its start differs in the rate alone (the encoder takes that in place), counted in time whatever it counts frames with.
    expect(videoEncoderConfig(choice!, 'portrait', true)).toEqual({ ...videoEncoderConfig(choice!, 'portrait'), bitrate: webmStartBitsPerSecond });
  });
});

describe('the media recorder road', () => {
  it.each([
    [['video/mp4;codecs=avc1,mp4a.40.2', 'video/mp4'], 'video/mp4;codecs=avc1,mp4a.40.2'],
    [['video/mp4'], 'video/mp4'],
    [['video/webm', 'video/webm;codecs=vp8,opus', 'video/webm;codecs=vp9,opus'], 'video/webm;codecs=vp9,opus'],
    [['video/webm'], 'video/webm'],
    [[] as string[], null],
  ])('supported %j → %s', (types, want) => {
    expect(preferredRecorderType((t) => types.includes(t))).toBe(want);
  });
});

describe('file names', () => {
  it.each([
    ['2026-03-05T14:07:09.000Z', 'video/mp4;codecs=avc1,mp4a.40.2', 'Brevino 2026-03-05 14-07-09.mp4'],
    ['2026-03-05T14:07:09.999Z', 'video/mp4', 'Brevino 2026-03-05 14-07-09.mp4'],
    ['1999-12-31T23:59:59.500Z', 'video/webm;codecs=vp9,opus', 'Brevino 1999-12-31 23-59-59.webm'],
    ['2026-01-02T03:04:05.000Z', '', 'Brevino 2026-01-02 03-04-05.webm'],
  ])('%s, %s → %s', (iso, type, want) => {
    expect(videoFileName(type, new Date(iso))).toBe(want);
  });

  it('the timestamp is in UTC whatever the zone', () => {
    // 14:07:09 UTC is 15:07:09 in Central Europe in March; the name keeps UTC.
    expect(recordingTimestamp(new Date(Date.UTC(2026, 2, 5, 14, 7, 9)))).toBe('2026-03-05 14-07-09');
  });
});
