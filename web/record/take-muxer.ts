// The container of a take: encoded packets go in as the encoders give them and
// land in the take's buffer at once (the muxer keeps only their places), so the file
// exists once; at the end the MP4 index is moved to the front, in place.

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
import { TakeBuffer, moveIndexFirst } from './take-file';

export interface MuxChoice {
  container: Container;
  video: { mux: MuxVideoCodec };
  audio: { mux: MuxAudioCodec };
}

export class TakeMuxer {
  private readonly file: TakeBuffer;
  private readonly output: Output;
  private readonly video: EncodedVideoPacketSource;
  private readonly audio: EncodedAudioPacketSource;
  // Packets go in one after another, in the order they were given.
  private queue: Promise<void> = Promise.resolve();
  private failure: unknown = null;

  constructor(
    choice: MuxChoice,
    frameRate: number,
    private readonly onFailure: (error: unknown) => void = () => {},
    capacity?: number,
  ) {
    const file = (this.file = new TakeBuffer(capacity));
    const target = new StreamTarget(
      new WritableStream<StreamTargetChunk>({
        write(chunk) {
          file.write(chunk.data, chunk.position);
        },
      }),
    );
    this.output = new Output({
      // The index is moved to the front at the end; written last, the media data is never held twice.
      format: choice.container === 'mp4' ? new Mp4OutputFormat({ fastStart: false }) : new WebMOutputFormat(),
      target,
    });
    this.video = new EncodedVideoPacketSource(choice.video.mux);
    this.audio = new EncodedAudioPacketSource(choice.audio.mux);
    this.output.addVideoTrack(this.video, { frameRate });
    this.output.addAudioTrack(this.audio);
  }

  start(): Promise<void> {
    return this.output.start();
  }

  /** The first failure of any add, if one failed. */
  get failed(): unknown {
    return this.failure;
  }

  private then(add: () => Promise<void>): void {
    this.queue = this.queue.then(() => (this.failure ? undefined : add())).catch((error: unknown) => {
      this.failure ??= error;
      this.onFailure(error);
    });
  }

  addVideo(packet: EncodedPacket, meta?: EncodedVideoChunkMetadata): void {
    this.then(() => this.video.add(packet, meta));
  }

  addAudio(packet: EncodedPacket, meta?: EncodedAudioChunkMetadata): void {
    this.then(() => this.audio.add(packet, meta));
  }

  /** The whole file, a view of the take's one buffer. */
  async finish(): Promise<Uint8Array<ArrayBuffer>> {
    await this.queue;
    if (this.failure) throw this.failure;
    await this.output.finalize();
    moveIndexFirst(this.file);
    return this.file.bytes();
  }

  async cancel(): Promise<void> {
    await this.queue;
    await this.output.cancel().catch(() => undefined);
  }
}
