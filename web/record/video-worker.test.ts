import { afterEach, describe, expect, it, vi } from 'vitest';
import type { FromWorker, ToWorker } from './take-messages';
import type { EncodingChoice } from './encodings';

// A muxer whose start refuses, as one that cannot open its target does.
vi.mock('./take-muxer', () => ({
  TakeMuxer: class {
    failed = null;
    start = () => Promise.reject(new Error('the muxer cannot start'));
    cancel = async () => {};
  },
}));
vi.mock('../draw', () => ({ composeStage: () => {}, loadMusicFont: async () => {} }));

class Codec {
  state = 'unconfigured';
  encodeQueueSize = 0;
  configure() {
    this.state = 'configured';
  }
  close() {
    this.state = 'closed';
  }
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('the recording worker', () => {
  it('a muxer that cannot start ends the take with its message, told once', async () => {
    const told: FromWorker[] = [];
    const scope: { onmessage: ((e: { data: ToWorker }) => void) | null; postMessage(m: FromWorker): void } = {
      onmessage: null,
      postMessage: (m) => told.push(m),
    };
    vi.stubGlobal('self', scope);
    vi.stubGlobal('VideoEncoder', Codec);
    vi.stubGlobal('AudioEncoder', Codec);
    vi.stubGlobal('OffscreenCanvas', class {
      getContext() {
        return { fillRect() {} };
      }
    });
    await import('./video-worker');
    const choice = { type: 'video/mp4', container: 'mp4', video: { codec: 'avc1.640028', mux: 'avc' }, audio: { codec: 'mp4a.40.2', mux: 'aac' } } as EncodingChoice;
    const { port2 } = new MessageChannel();
    scope.onmessage?.({ data: { type: 'start', format: 'landscape', choice, sampleRate: 48000, channels: 2, audio: port2 } });
    scope.onmessage?.({ data: { type: 'frames', first: 0, positions: [0, 0.1] } });
    await vi.waitFor(() => expect(told).toContainEqual({ type: 'failed', message: 'the muxer cannot start' }));
    expect(told.filter((m) => m.type === 'failed')).toHaveLength(1);
    expect(told.some((m) => m.type === 'started')).toBe(false);
    port2.close();
  });
});
