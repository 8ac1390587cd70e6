// The container of a take: encoded packets go in as the encoders give them and their
// bytes go out to the take's sink as the muxer writes them (at their places), so no
// part of the file waits in memory for the take's end. An MP4 is fragmented: its index
// comes first and each second or two of media carries its own, so the writes only
// append, and the file up to any whole fragment is a file that plays.

import {
  EncodedAudioPacketSource,
  EncodedPacket,
  EncodedVideoPacketSource,
  Mp4OutputFormat,
  Output,
  StreamTarget,
  WebMOutputFormat,
} from 'mediabunny';
import type { StreamTargetChunk } from 'mediabunny';
import type { Container, MuxAudioCodec, MuxVideoCodec } from './encodings';
import { MemorySink } from './take-file';
import type { TakeSink } from './take-file';
import { primingMeta } from './mp4-priming';

export { MemorySink };
export type { TakeSink };

export interface MuxChoice {
  container: Container;
  video: { mux: MuxVideoCodec };
  audio: { mux: MuxAudioCodec };
}

// Writes waiting for the sink beyond this hold the muxer back (it waits for room).
export const sinkQueueBytes = 4 << 20;

export class TakeMuxer {
  private readonly output: Output;
  private readonly video: EncodedVideoPacketSource;
  private readonly audio: EncodedAudioPacketSource;
  // Packets go in one after another, in the order they were given.
  private queue: Promise<void> = Promise.resolve();
  private failure: unknown = null;
  // Where each fragment after the first starts: the file up to one of them is whole.
  private readonly fragments: number[] = [];
  // The end of what the sink took, from the start without a gap.
  private written = 0;

  constructor(
    private readonly choice: MuxChoice,
    frameRate: number,
    private readonly onFailure: (error: unknown) => void = () => {},
    readonly sink: TakeSink = new MemorySink(),
    /** Samples the audio encoder puts before the sound; its packets start that far before zero. */
    priming = 0,
  ) {
    const target = new StreamTarget(
      new WritableStream<StreamTargetChunk>(
        {
          write: async ({ data, position }) => {
            try {
              await sink.write(data, position);
            } catch (error) {
              this.fail(error);
              throw error;
            }
            if (position <= this.written) this.written = Math.max(this.written, position + data.length);
          },
        },
        { highWaterMark: sinkQueueBytes, size: (chunk) => chunk.data.byteLength },
      ),
    );
    this.output = new Output({
      format:
        choice.container === 'mp4'
          ? new Mp4OutputFormat({
              fastStart: 'fragmented',
              onMoof: (_data, position) => this.fragments.push(position),
              // The priming's tag is a whole box of the movie's user data.
              metadataFormat: 'udta',
            })
          : new WebMOutputFormat(),
      target,
    });
    // The edit list skips the priming too, but not for every reader of a fragmented file.
    if (choice.container === 'mp4' && choice.audio.mux === 'aac' && priming > 0) {
      this.output.setMetadataTags({ raw: { meta: primingMeta(priming) } });
    }
    this.video = new EncodedVideoPacketSource(choice.video.mux);
    this.audio = new EncodedAudioPacketSource(choice.audio.mux);
    this.output.addVideoTrack(this.video, { frameRate });
    this.output.addAudioTrack(this.audio);
  }

  start(): Promise<void> {
    return this.output.start();
  }

  /** The first failure of any add or write, if one failed. */
  get failed(): unknown {
    return this.failure;
  }

  /**
   * How much of the file, from its start, plays as it is: up to the last fragment that
   * reached the sink whole (the first one at least). A WebM's header is only right at its
   * end, so none of an unfinished one.
   */
  get kept(): number {
    if (this.choice.container !== 'mp4') return 0;
    let end = 0;
    for (const at of this.fragments.slice(1)) if (at <= this.written) end = at;
    return end;
  }

  private fail(error: unknown): void {
    if (this.failure) return;
    this.failure = error;
    this.onFailure(error);
  }

  private then(add: () => Promise<void>): void {
    this.queue = this.queue.then(() => (this.failure ? undefined : add())).catch((error: unknown) => this.fail(error));
  }

  addVideo(packet: EncodedPacket, meta?: EncodedVideoChunkMetadata): void {
    this.then(() => this.video.add(packet, meta));
  }

  addAudio(packet: EncodedPacket, meta?: EncodedAudioChunkMetadata): void {
    this.then(() => this.audio.add(packet, meta));
  }

  /** Ends the file; its length once the sink has taken every byte of it. */
  async finish(): Promise<number> {
    await this.queue;
    if (this.failure) throw this.failure;
    await this.output.finalize();
    if (this.failure) throw this.failure;
    return this.written;
  }

  async cancel(): Promise<void> {
    await this.queue;
    await this.output.cancel().catch(() => undefined);
  }
}
