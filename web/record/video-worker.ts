// The recording worker: composes each video frame off the page's main thread on
// its own canvas with the stage's drawing code, and makes the take's file. The
// page tells it what is shown, where the grid's frames stand and when to stop.

import { composeStage, loadMusicFont } from '../draw';
import type { StageParams } from '../draw';
import { buildPlan, leftModeAtTime } from '../plan';
import { buildEngraving } from '../notation';
import type { EngravingModel } from '../notation';
import type { SongDocument } from '../format';
import { chooseEncoding } from './encodings';
import { videoPixels, videoScale } from './formats';
import type { VideoFormat } from './formats';
import { Take } from './take';
import { MemorySink } from './take-file';
import type { TakeSink } from './take-file';
import { errorText } from './take-messages';
import type { FromWorker, TakePhases, TapPortMessage, ToWorker } from './take-messages';

interface WorkerScope {
  onmessage: ((e: MessageEvent<ToWorker>) => void) | null;
  postMessage(message: FromWorker, transfer?: Transferable[]): void;
  close(): void;
}
const scope = self as unknown as WorkerScope;
const post = (m: FromWorker, transfer: Transferable[] = []) => scope.postMessage(m, transfer);
// A tap that no longer sends never ends the take by itself: what arrived is all there is.
const audioEndLimitMs = 1000;

/** The file's writes, handed to the page one at a time; each waits for the page's answer. */
class PageSink implements TakeSink {
  private waiting: { resolve(): void; reject(e: Error): void } | null = null;

  write(bytes: Uint8Array<ArrayBuffer>, position: number): Promise<void> {
    // Its own copy goes over: the muxer's buffers stay the muxer's.
    const own = bytes.slice();
    return new Promise((resolve, reject) => {
      this.waiting = { resolve, reject };
      post({ type: 'write', position, bytes: own }, [own.buffer]);
    });
  }

  answered(m: Extract<ToWorker, { type: 'written' | 'unwritten' }>): void {
    const w = this.waiting;
    this.waiting = null;
    if (m.type === 'written') w?.resolve();
    else w?.reject(new Error(m.message));
  }
}

function notationOf(doc: SongDocument, chordNotes: string): EngravingModel | null {
  try {
    return buildEngraving(doc, chordNotes === 'file' ? null : (chordNotes as 'full' | 'single'));
  } catch {
    // As on the screen: a score the engraver cannot read leaves the strip empty.
    return null;
  }
}

class Recording {
  private readonly canvas: OffscreenCanvas;
  private readonly ctx: OffscreenCanvasRenderingContext2D;
  private readonly width: number;
  private readonly height: number;
  private params: StageParams | null = null;
  private defaultLeft = '';
  // Frames are composed and encoded one after another, in grid order.
  private work: Promise<void> = Promise.resolve();
  private audioEnded: () => void = () => {};
  referenceEvery = 0;
  private composeMs = 0;
  private readonly audioEnd = new Promise<void>((resolve) => (this.audioEnded = resolve));

  constructor(private readonly format: VideoFormat, private readonly take: Take, readonly type: string, audio: MessagePort) {
    const { width, height } = videoPixels[format];
    this.canvas = new OffscreenCanvas(width, height);
    // Drawn in memory: the picture each frame is made of is read back from the canvas, which
    // from an accelerated one costs a busy machine the most of a frame's time.
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) throw new Error('The video canvas has no 2D context');
    this.ctx = ctx;
    this.width = width / videoScale;
    this.height = height / videoScale;
    ctx.fillStyle = '#0d0b0a';
    ctx.fillRect(0, 0, width, height);
    audio.onmessage = (e: MessageEvent<TapPortMessage>) => {
      if ('done' in e.data) this.audioEnded();
      else take.takeAudio(e.data);
    };
  }

  scene(doc: SongDocument | undefined, look: StageParams['look']): void {
    const old = this.params;
    const shown = doc ?? (old?.doc as SongDocument | undefined);
    if (!shown) return;
    const plan = doc || !old ? buildPlan(shown) : old.plan;
    const notation = doc || !old || old.look.chordNotes !== look.chordNotes ? notationOf(shown, look.chordNotes) : old.notation;
    if (doc || !old) this.defaultLeft = shown.instrument.leftHand?.modes?.[0]?.id ?? '';
    this.params = { doc: shown, plan, notation, look, compact: this.format === 'portrait', link: true };
  }

  /** Frames wait for this first. */
  after(ready: Promise<void>): void {
    this.work = ready;
  }

  frames(positions: number[]): void {
    for (const now of positions) this.work = this.work.then(() => this.frame(now));
  }

  private async frame(now: number): Promise<void> {
    const p = this.params;
    const t0 = performance.now();
    if (p) {
      this.ctx.setTransform(videoScale, 0, 0, videoScale, 0, 0);
      const leftMode = leftModeAtTime(p.plan, now, this.defaultLeft);
      composeStage(this.ctx as unknown as CanvasRenderingContext2D, this.width, this.height, now, leftMode, p);
    }
    this.composeMs += performance.now() - t0;
    const k = this.take.frameCount;
    if (this.referenceEvery > 0 && k % this.referenceEvery === 0) {
      void this.canvas.convertToBlob({ type: 'image/png' }).then((image) => post({ type: 'reference', frame: k, image }));
    }
    await this.take.frame(this.canvas);
  }

  async stop(frames: number): Promise<{ length: number; phases: TakePhases }> {
    const t0 = performance.now();
    await this.work;
    // Frames the page counted but never sent (a last one in flight) repeat the picture.
    while (this.take.frameCount < frames && !this.take.failed) await this.take.frame(this.canvas);
    await Promise.race([this.audioEnd, new Promise((resolve) => setTimeout(resolve, audioEndLimitMs))]);
    const t1 = performance.now();
    let t2 = t1;
    const length = await this.take.finish((flushed) => (t2 = flushed));
    const t3 = performance.now();
    const spent = { compose: this.composeMs, ...this.take.spent, count: this.take.frameCount };
    return { length, phases: { frames: t1 - t0, flush: t2 - t1, mux: t3 - t2, spent } };
  }
}

let recording: Recording | null = null;
let take: Take | null = null;
let sink: PageSink | MemorySink | null = null;
let told = false;
// The rewrites at a cut are a few kB over bytes already written; a page that takes none of
// them in this long has stopped answering, and the part that plays is told as it is.
const cutLimitMs = 10_000;
// The first failure is told, once, with what of the file still plays, once that is a whole
// file; the take is over.
const failed = (error: unknown) => {
  if (told) return;
  told = true;
  const message = errorText(error);
  const current = take;
  if (!current) return post({ type: 'failed', message });
  const asIs = () => ({ length: current.kept, seconds: 0 });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<{ length: number; seconds: number }>((resolve) => (timer = setTimeout(() => resolve(asIs()), cutLimitMs)));
  void Promise.race([Promise.resolve().then(() => current.cut()).catch(asIs), limit]).then(({ length, seconds }) => {
    clearTimeout(timer);
    post({ type: 'failed', message, ...(length > 0 ? { kept: length, ...(seconds > 0 ? { keptSeconds: seconds } : {}) } : {}) });
  });
};

function start(m: Extract<ToWorker, { type: 'start' }>, failed: (error: unknown) => void): void {
  sink = m.sink === 'page' ? new PageSink() : new MemorySink();
  take = new Take({ format: m.format, choice: m.choice, sampleRate: m.sampleRate, channels: m.channels, sink }, failed);
  recording = new Recording(m.format, take, m.choice.type, m.audio);
  // The staff's symbols are there from the first frame. A muxer that cannot start ends the
  // take (told once); the frames waiting then find it closed and do nothing.
  const ready = Promise.all([take.start(), loadMusicFont()]).then(() => post({ type: 'started' }));
  ready.catch(failed);
  recording.after(ready.catch(() => undefined));
}

async function stop(frames: number): Promise<void> {
  if (!recording) throw new Error('No recording was started');
  const { length, phases } = await recording.stop(frames);
  if (sink instanceof MemorySink) {
    // Handed over, not copied: the worker ends right after.
    const bytes = sink.file.bytes();
    post({ type: 'done', length, bytes, mime: recording.type, phases }, [bytes.buffer]);
  } else {
    post({ type: 'done', length, mime: recording.type, phases });
  }
}

scope.onmessage = (e) => {
  const m = e.data;
  switch (m.type) {
    case 'probe':
      void Promise.all(
        (['landscape', 'portrait'] as const).map((format) => chooseEncoding(format, m.sampleRate, m.channels)),
      ).then(([landscape, portrait]) => post({ type: 'probed', choices: { landscape, portrait } }), failed);
      break;
    case 'start':
      try {
        start(m, failed);
      } catch (error) {
        failed(error);
      }
      break;
    case 'scene':
      recording?.scene(m.doc, m.look);
      break;
    case 'zero':
      if (take) take.zero = m.frame;
      break;
    case 'frames':
      recording?.frames(m.positions);
      break;
    case 'stop':
      stop(m.frames).catch(failed);
      break;
    case 'written':
    case 'unwritten':
      if (sink instanceof PageSink) sink.answered(m);
      break;
    case 'references':
      if (recording) recording.referenceEvery = m.every;
      break;
    case 'cancel':
      take?.close();
      scope.close();
      break;
  }
};
