// The container of a take: encoded packets go in as the encoders give them and
// land in the take's pages at once (the muxer keeps only their places), so the file
// exists once; at the end the MP4 index is moved to the front.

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
import { PagedFile, fastStartPieces } from './take-file';

export interface MuxChoice {
  container: Container;
  video: { mux: MuxVideoCodec };
  audio: { mux: MuxAudioCodec };
}

export class TakeMuxer {
  private readonly file = new PagedFile();
  private readonly output: Output;
  private readonly video: EncodedVideoPacketSource;
  private readonly audio: EncodedAudioPacketSource;
  // Packets go in one after another, in the order they were given.
  private queue: Promise<void> = Promise.resolve();
  private failure: unknown = null;

  constructor(choice: MuxChoice, frameRate: number, private readonly onFailure: (error: unknown) => void = () => {}) {
    const file = this.file;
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

  /** The whole file as one run of bytes; the pages go as they are copied. */
  async finish(): Promise<Uint8Array<ArrayBuffer>> {
    await this.queue;
    if (this.failure) throw this.failure;
    await this.output.finalize();
    const pieces = fastStartPieces(this.file);
    const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (let i = 0; i < pieces.length; i++) {
      const piece = pieces[i];
      out.set(piece, at);
      at += piece.length;
      // Neither the list nor the file keeps a copied page: the collector may take it now.
      pieces[i] = new Uint8Array(0);
      this.file.release(piece);
    }
    return out;
  }

  async cancel(): Promise<void> {
    await this.queue;
    await this.output.cancel().catch(() => undefined);
  }
}
