// The container of a take: encoded packets go in as the encoders give them and their
// bytes go out to the take's sink as the muxer writes them (at their places), so no
// part of the file waits in memory for the take's end. An MP4 is fragmented: its index
// comes first and each second or two of media carries its own, so the writes only
// append, and the file up to any whole fragment is a file that plays. Its head is
// rewritten in place at the end, or at a cut, to tell the length: a reader that takes the
// length from the head (and seeks by it) knows it at open.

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
import { fragmentRuns, headRoomTag, headTracks, silentAacFrame, withLengths, withRoomForLength } from './mp4-head';

export { MemorySink };
export type { TakeSink };

export interface MuxChoice {
  container: Container;
  video: { mux: MuxVideoCodec };
  audio: { mux: MuxAudioCodec };
}

// Writes waiting for the sink beyond this hold the muxer back (it waits for room).
export const sinkQueueBytes = 4 << 20;
// Fragment headers kept for a cut: more than the sink's queue can hold fragments beyond what it took.
const recentFragments = 16;
// AAC packets made silent at a cut: the first lets the sound die away, the rest keep it quiet.
const cutSilencePackets = 3;

/** What of a take that ended unfinished is a whole file: its first `length` bytes, `seconds` long. */
export interface KeptPart {
  length: number;
  seconds: number;
}

export class TakeMuxer {
  private readonly output: Output;
  private readonly video: EncodedVideoPacketSource;
  private readonly audio: EncodedAudioPacketSource;
  // Packets go in one after another, in the order they were given.
  private queue: Promise<void> = Promise.resolve();
  private failure: unknown = null;
  // Where each fragment after the first starts: the file up to one of them is whole.
  private readonly fragments: number[] = [];
  // The last fragments' headers, where they start.
  private readonly recent: { at: number; moof: Uint8Array }[] = [];
  // The end of what the sink took, from the start without a gap.
  private written = 0;
  // The head as it goes to the sink (with room for the length), and where it starts.
  private head: Uint8Array | null = null;
  private headAt = 0;
  // The sink's writes, one after another, the muxer's and the rewrites alike.
  private lane: Promise<void> = Promise.resolve();
  // Where each track's last packet ends (seconds).
  private videoEnd = 0;
  private audioEnd = 0;

  constructor(
    private readonly choice: MuxChoice,
    frameRate: number,
    private readonly onFailure: (error: unknown) => void = () => {},
    readonly sink: TakeSink = new MemorySink(),
    /** Samples the audio encoder puts before the sound; its packets start that far before zero. */
    priming = 0,
    private readonly channels = 2,
  ) {
    const target = new StreamTarget(
      new WritableStream<StreamTargetChunk>(
        {
          write: async ({ data, position }) => {
            // Nothing more after a failure: what is kept stays as it was when it failed.
            if (this.failure) throw this.failure;
            try {
              await this.toSink(this.withHead(data, position), position);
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
              onMoov: (data, position) => {
                this.head = withRoomForLength(data);
                this.headAt = position;
              },
              onMoof: (data, position) => {
                this.fragments.push(position);
                this.recent.push({ at: position, moof: data.slice() });
                if (this.recent.length > recentFragments) this.recent.shift();
              },
              // The priming's tag is a whole box of the movie's user data.
              metadataFormat: 'udta',
            })
          : new WebMOutputFormat(),
      target,
    });
    // The edit list skips the priming too, but not for every reader of a fragmented file.
    if (choice.container === 'mp4') {
      const raw: Record<string, Uint8Array> = { ...headRoomTag };
      if (choice.audio.mux === 'aac' && priming > 0) raw.meta = primingMeta(priming);
      this.output.setMetadataTags({ raw });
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

  private toSink(bytes: Uint8Array<ArrayBuffer>, position: number): Promise<void> {
    const write = this.lane.then(() => this.sink.write(bytes, position));
    this.lane = write.catch(() => undefined);
    return write;
  }

  /** The bytes of a write with the head's own in place of those it covers. */
  private withHead(data: Uint8Array<ArrayBuffer>, position: number): Uint8Array<ArrayBuffer> {
    const head = this.head;
    if (!head) return data;
    const from = Math.max(position, this.headAt);
    const to = Math.min(position + data.length, this.headAt + head.length);
    if (from >= to) return data;
    const out = data.slice();
    out.set(head.subarray(from - this.headAt, to - this.headAt), from - position);
    return out;
  }

  /** The head telling each track's length and the movie's, in seconds. */
  private headWith(lengths: ReadonlyMap<string, number>): Uint8Array<ArrayBuffer> | null {
    if (!this.head) return null;
    const tracks = new Map(headTracks(this.head).map((t) => [t.id, lengths.get(t.handler) ?? 0]));
    return withLengths(this.head, Math.max(0, ...tracks.values()), tracks);
  }

  /**
   * Ends a take that failed on the way as a whole file, with what fits in the bytes already
   * written: its length in the head, the sound at the cut faded out. Its first `length` bytes
   * are the file; none when nothing of it plays.
   */
  async cut(): Promise<KeptPart> {
    await this.lane;
    const length = this.kept;
    const i = this.recent.findIndex((f) => f.at === length);
    if (length === 0 || i < 0 || !this.head) return { length: 0, seconds: 0 };
    const tracks = headTracks(this.head);
    const lengths = new Map<string, number>();
    // Each track ends where its run in the first fragment left out would have started.
    for (const run of fragmentRuns(this.recent[i].moof)) {
      const track = tracks.find((t) => t.id === run.track);
      if (track) lengths.set(track.handler, (run.decodeTime - track.mediaStart) / track.timescale);
    }
    const rewrites: { bytes: Uint8Array<ArrayBuffer>; at: number }[] = [];
    const last = this.recent[i - 1];
    const sound = tracks.find((t) => t.handler === 'soun');
    if (last && sound && this.choice.audio.mux === 'aac') rewrites.push(...this.silenced(last, sound.id));
    const head = this.headWith(lengths);
    if (head) rewrites.push({ bytes: head, at: this.headAt });
    // Bytes already on the disk: they fit where nothing new would. One that fails leaves a file that still plays.
    for (const { bytes, at } of rewrites) await this.toSink(bytes, at).catch(() => undefined);
    return { length, seconds: Math.max(0, ...lengths.values()) };
  }

  /** The last AAC packets of a fragment made silent, each in its own bytes. */
  private silenced(fragment: { at: number; moof: Uint8Array }, track: number): { bytes: Uint8Array<ArrayBuffer>; at: number }[] {
    const run = fragmentRuns(fragment.moof).find((r) => r.track === track);
    if (!run) return [];
    const out: { bytes: Uint8Array<ArrayBuffer>; at: number }[] = [];
    let at = fragment.at + run.dataOffset;
    run.sizes.forEach((size, k) => {
      const silent = k >= run.sizes.length - cutSilencePackets ? silentAacFrame(size, this.channels) : null;
      if (silent) out.push({ bytes: silent, at });
      at += size;
    });
    return out;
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
    this.videoEnd = Math.max(this.videoEnd, packet.timestamp + packet.duration);
    this.then(() => this.video.add(packet, meta));
  }

  addAudio(packet: EncodedPacket, meta?: EncodedAudioChunkMetadata): void {
    this.audioEnd = Math.max(this.audioEnd, packet.timestamp + packet.duration);
    this.then(() => this.audio.add(packet, meta));
  }

  /** Ends the file; its length once the sink has taken every byte of it. */
  async finish(): Promise<number> {
    await this.queue;
    if (this.failure) throw this.failure;
    await this.output.finalize();
    if (this.failure) throw this.failure;
    const head = this.headWith(new Map([['vide', this.videoEnd], ['soun', this.audioEnd]]));
    if (head) {
      try {
        await this.toSink(head, this.headAt);
      } catch (error) {
        this.fail(error);
        throw error;
      }
    }
    return this.written;
  }

  async cancel(): Promise<void> {
    await this.queue;
    await this.output.cancel().catch(() => undefined);
  }
}
