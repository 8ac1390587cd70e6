// A stand-in for the playback engine: the page's tests have no audio context.
// It keeps what it was told and plays on command; wake and play can be held.

import type { TransportEngine } from '../ui';
import type { EngineCountIn, LoopRange } from '../audio';

export class FakeEngine implements TransportEngine {
  metronome = false;
  onEnded: (() => void) | null = null;
  ready: Promise<unknown> = Promise.resolve(true);
  wakeAnswer = true;
  /** What play resolves to; nothing, or false for audio that did not start. */
  playAnswer: boolean | undefined = undefined;
  /** While set, wake waits for it. */
  wakeGate: Promise<void> | null = null;
  /**
   * While set, the next play waits for it, as the engine's own wake inside play can; a
   * pause meanwhile ends that start, which then plays nothing and answers false.
   */
  playGate: Promise<void> | null = null;
  private startNumber = 0;
  /** When set, the context runs from this moment (Date.now()) on: a wake waits for it within its bound. */
  runsFrom: number | null = null;
  playing = false;
  pos = 0;
  duration = 0;
  rate = 1;
  loop: LoopRange | null = null;
  muted = { R: false, L: false };
  closed = false;
  loads = 0;
  wakes = 0;
  plays: (EngineCountIn | null | undefined)[] = [];
  reeds: [string, unknown][] = [];
  seeks: number[] = [];

  load(_presses: unknown, _curve: unknown, duration: number): void {
    this.pause();
    this.loads++;
    this.duration = duration;
    this.pos = 0;
    this.loop = null;
  }
  // Plays whatever wake answered, as an engine whose context stays suspended does.
  async play(countIn?: EngineCountIn | null): Promise<boolean | void> {
    this.plays.push(countIn);
    if (this.playing || this.closed) return this.playAnswer;
    const number = ++this.startNumber;
    const held = this.playGate;
    this.playGate = null;
    if (held) {
      await held;
      if (number !== this.startNumber || this.closed) return false;
    }
    if (this.pos >= this.duration) this.pos = 0;
    this.playing = true;
    return this.playAnswer;
  }
  pause(): void {
    this.startNumber++;
    this.playing = false;
  }
  seek(seconds: number): void {
    this.seeks.push(seconds);
    this.pos = Math.min(Math.max(0, seconds), this.duration || seconds);
  }
  setRate(factor: number): void {
    this.rate = factor;
  }
  setLoop(range: LoopRange | null | undefined): void {
    this.loop = range ?? null;
  }
  setMuted(hand: 'R' | 'L', muted: boolean): void {
    this.muted[hand] = muted;
  }
  setReeds(hand: 'R' | 'L', reeds: unknown): void {
    this.reeds.push([hand, reeds]);
  }
  isPlaying(): boolean {
    return this.playing;
  }
  position(): number {
    return this.pos;
  }
  async wake(limitMs = 600): Promise<boolean> {
    this.wakes++;
    if (this.wakeGate) await this.wakeGate;
    if (this.runsFrom !== null) {
      const wait = this.runsFrom - Date.now();
      await new Promise((resolve) => setTimeout(resolve, Math.max(0, Math.min(wait, limitMs))));
      if (wait > limitMs) return false;
    }
    return this.wakeAnswer && !this.closed;
  }
  async close(): Promise<void> {
    this.closed = true;
    this.playing = false;
  }
  audioStream(): MediaStream {
    throw new Error('no audio stream in tests');
  }
  /** The engine reaching the end of the piece. */
  end(): void {
    this.playing = false;
    this.pos = this.duration;
    this.onEnded?.();
  }
}

/** A factory that keeps every engine it made, newest last. */
export function engineFactory(setup: (e: FakeEngine) => void = () => {}) {
  const made: FakeEngine[] = [];
  const create = () => {
    const e = new FakeEngine();
    setup(e);
    made.push(e);
    return e;
  };
  return { made, create, get last() { return made[made.length - 1]; } };
}

/** A promise and the function that settles it. */
export function gate(): { promise: Promise<void>; open: () => void } {
  let open = () => {};
  const promise = new Promise<void>((resolve) => {
    open = resolve;
  });
  return { promise, open };
}
