// Plays a plan on the Web Audio clock: a 25 ms scheduler places every voice
// 0.15 s ahead, and the drawn position follows what is actually heard.
import { Sampler, type VoiceHandle } from './sampler';
import { SynthVoice } from './synth';
import { dropClickNodes, makeClickNodes, playClick, type ClickNodes } from './click';
import { dropVoiceNodes, makeVoiceNodes, type VoiceNodes } from './sampler';
import { NodeStock } from './stock';
import { expressionAt, type CurvePoint } from './tempo';
import type { Hand, Reed } from '../package';
import type { CountInPlan, MetronomeBeat, Press } from '../plan';

/** The parts of a plan's press, beat and count-in that the engine reads. */
export type EngineReed = Reed;
export type EnginePress = Pick<Press, 'hand' | 'pitches' | 'reeds' | 'gain' | 'start' | 'end'>;
export type EngineBeat = MetronomeBeat;
export type EngineCountIn = CountInPlan;

export interface LoopRange {
  start: number;
  end: number;
}

/** What the engine has sounded with so far, for the page to show or check. */
export interface EngineReport {
  /** The samples' load: under way, done (voices from then on are sampled) or failed for good. */
  samples: 'loading' | 'loaded' | 'failed';
  /** Voices started with the samples, and with the synthesised fallback. */
  sampledVoices: number;
  synthVoices: number;
}

/** The page's high-resolution clock and timers; tests give their own. */
export interface EngineClock {
  now(): number;
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(id: unknown): void;
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(id: unknown): void;
}

export const systemClock: EngineClock = {
  now: () => performance.now(),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
};

export type SampleLoader = (ctx: BaseAudioContext) => Promise<Sampler>;

export const LOOK_AHEAD = 0.15;
export const PERIOD_MS = 25;
export const START_DELAY = 0.05;
export const END_TAIL = 0.2;
export const CURVE_FALLBACK = 0.67;
export const CURVE_TIME_CONSTANT = 0.03;
const CLICK_LATENESS = 0.01;
const CLICK_TOLERANCE = 0.000001;
const CLICK_KEEP_MS = 200;
const MAX_LATENCY = 0.5;
const HELD_STEP_BACK = 0.05;
const TIMESTAMP_AGE = 1;
const WAKE_LIMIT_MS = 600;
const PLAIN_REED: readonly EngineReed[] = [{ offset: 0 }];
const NO_PITCHES: readonly number[] = [];
/** Clicks kept ready: a pass meets one or two beats; a count-in makes its own. */
const CLICK_STOCK = 4;

const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/** Clamps into lo … hi; a NaN lands on lo. */
function clamp(x: number, lo: number, hi: number): number {
  return x > lo ? (x < hi ? x : hi) : lo;
}

/**
 * The items with a usable time (`at` gives NaN for the others), sorted by it.
 * A plan's lists come sorted and whole, and are kept as they are rather than
 * copied and sorted again on every load.
 */
function inOrder<T>(items: readonly T[], at: (item: T) => number): readonly T[] {
  let last = -Infinity;
  for (const item of items) {
    const t = at(item);
    if (!(t >= last)) return items.filter((x) => !Number.isNaN(at(x))).sort((a, b) => at(a) - at(b));
    last = t;
  }
  return items;
}

export class PlaybackEngine {
  readonly ctx: AudioContext;
  readonly expression: GainNode;
  readonly output: DynamicsCompressorNode;
  notes: readonly EnginePress[] = [];
  clicks: readonly EngineBeat[] = [];
  nextClick = 0;
  readonly clickStops = new Set<() => void>();
  loop: LoopRange | null = null;
  previous: { pos: number; ctx: number } | null = null;
  curve: readonly CurvePoint[] = [];
  duration = 0;
  rate = 1;
  playing = false;
  anchorCtx = 0;
  anchorPos = 0;
  nextIndex = 0;
  timer: unknown = null;
  readonly voices = new Set<VoiceHandle>();
  readonly muted: Record<Hand, boolean> = { R: false, L: false };
  readonly reedOverride: Record<Hand, readonly EngineReed[] | null> = { R: null, L: null };
  metronome = false;
  sampler: Sampler | null = null;
  readonly ready: Promise<boolean>;
  onEnded: (() => void) | null = null;
  recording: MediaStreamAudioDestinationNode | null = null;
  heard = 0;
  /** The sampled voices' and the clicks' nodes, made ahead of the passes that start them. */
  readonly stock: NodeStock<VoiceNodes>;
  readonly clickStock: NodeStock<ClickNodes>;

  private readonly clock: EngineClock;
  /** The notes' indices by the time each is let go, for `keepStock`. */
  private closing = new Uint32Array(0);
  private closingFor: readonly EnginePress[] | null = null;
  private starting = false;
  private closed = false;
  private samples: EngineReport['samples'] = 'loading';
  private sampledVoices = 0;
  private synthVoices = 0;

  constructor(ctx?: AudioContext, clock: EngineClock = systemClock, loadSamples: SampleLoader = (c) => Sampler.load(c)) {
    this.ctx = ctx ?? new AudioContext({ latencyHint: 'interactive' });
    this.clock = clock;
    this.expression = this.ctx.createGain();
    this.expression.gain.value = CURVE_FALLBACK * CURVE_FALLBACK;
    this.output = this.ctx.createDynamicsCompressor();
    this.expression.connect(this.output);
    this.output.connect(this.ctx.destination);
    this.stock = new NodeStock(() => makeVoiceNodes(this.ctx, this.expression), dropVoiceNodes, clock);
    this.clickStock = new NodeStock(() => makeClickNodes(this.ctx, this.output), dropClickNodes, clock);
    this.clickStock.keep(CLICK_STOCK);
    this.ready = Promise.resolve()
      .then(() => loadSamples(this.ctx))
      .then(
        (sampler) => {
          this.sampler = sampler;
          this.samples = 'loaded';
          this.keepStock();
          return true;
        },
        () => {
          this.samples = 'failed';
          return false;
        },
      );
  }

  report(): EngineReport {
    return { samples: this.samples, sampledVoices: this.sampledVoices, synthVoices: this.synthVoices };
  }

  audioStream(): MediaStream {
    if (!this.recording) {
      this.recording = this.ctx.createMediaStreamDestination();
      this.output.connect(this.recording);
    }
    return this.recording.stream;
  }

  load(presses: readonly EnginePress[], curve: readonly CurvePoint[], duration: number, beats?: readonly EngineBeat[] | null): void {
    this.pause();
    // A press or beat without a usable time cannot be placed on the clock.
    this.notes = inOrder(presses, (p) => p && finite(p.start) && finite(p.end) ? p.start : NaN);
    this.clicks = inOrder(beats ?? [], (b) => b && finite(b.time) ? b.time : NaN);
    this.closingFor = null;
    this.curve = Array.isArray(curve) ? curve : [];
    this.duration = finite(duration) && duration > 0 ? duration : 0;
    this.loop = null;
    this.previous = null;
    this.anchorPos = 0;
    this.nextIndex = 0;
    this.nextClick = 0;
    this.keepStock();
  }

  setLoop(range: LoopRange | null | undefined): void {
    this.loop = range && finite(range.start) && finite(range.end) && range.end > range.start
      ? { start: range.start, end: range.end }
      : null;
    if (this.loop) {
      const p = this.position();
      if (p < this.loop.start || p >= this.loop.end) this.seek(this.loop.start);
    }
  }

  isPlaying(): boolean {
    return this.playing;
  }

  position(): number {
    if (!this.playing) return this.anchorPos;
    return clamp(this.positionAt(this.heardTime()), 0, this.duration);
  }

  async wake(limit = WAKE_LIMIT_MS): Promise<boolean> {
    if (this.running()) return true;
    if (this.ctx.state === 'closed') return false;
    let timer: unknown = null;
    const resumed = Promise.resolve()
      .then(() => this.ctx.resume())
      .catch(() => undefined);
    const timedOut = new Promise<void>((resolve) => {
      timer = this.clock.setTimeout(resolve, limit);
    });
    await Promise.race([resumed, timedOut]);
    this.clock.clearTimeout(timer);
    return this.running();
  }

  // Read afresh: resume() changes the state behind the compiler's back.
  private running(): boolean {
    return (this.ctx.state as AudioContextState) === 'running';
  }

  async close(): Promise<void> {
    this.pause();
    this.closed = true;
    this.stock.clear();
    this.clickStock.clear();
    try {
      await this.ctx.close();
    } catch {
      // already closed
    }
  }

  async play(countIn?: EngineCountIn | null): Promise<void> {
    if (this.playing || this.starting || this.closed) return;
    this.starting = true;
    try {
      await this.wake();
    } finally {
      this.starting = false;
    }
    if (this.playing || this.closed) return;
    if (this.anchorPos >= this.duration) this.anchorPos = this.loop ? this.loop.start : 0;

    const n = this.ctx.currentTime + START_DELAY;
    const beats = countIn && finite(countIn.beats) && countIn.beats > 0 ? Math.floor(countIn.beats) : 0;
    const interval = countIn && finite(countIn.interval) && countIn.interval > 0 ? countIn.interval : 0;
    const spacing = interval / this.rate;
    const accentEvery = (countIn && (countIn.barBeats > 0 ? countIn.barBeats : countIn.beats > 0 ? countIn.beats : 1)) || 1;
    for (let i = 0; i < beats; i++) this.addClick(n + i * spacing, i % accentEvery === 0);
    this.anchorCtx = n + beats * spacing;

    this.previous = null;
    this.heard = 0;
    this.restartCursors();
    this.playing = true;
    this.tick();
    if (this.playing) this.timer = this.clock.setInterval(() => this.tick(), PERIOD_MS);
  }

  pause(): void {
    if (!this.playing) return;
    this.anchorPos = clamp(this.rawPosition(), 0, this.duration);
    this.previous = null;
    this.playing = false;
    if (this.timer !== null) this.clock.clearInterval(this.timer);
    this.timer = null;
    this.silence();
  }

  seek(seconds: number): void {
    if (typeof seconds !== 'number' || Number.isNaN(seconds)) return;
    const wasPlaying = this.playing;
    this.pause();
    this.anchorPos = clamp(seconds, 0, this.duration);
    if (wasPlaying) void this.play();
  }

  setRate(factor: number): void {
    // A rate that is not a positive number would stop the clock or run it backwards.
    if (factor === this.rate || !finite(factor) || factor <= 0) return;
    const wasPlaying = this.playing;
    this.pause();
    this.rate = factor;
    this.keepStock();
    if (wasPlaying) void this.play();
  }

  setReeds(hand: Hand, reeds: readonly EngineReed[] | null | undefined): void {
    this.reedOverride[hand] = reeds && reeds.length > 0 ? reeds : null;
    this.keepStock();
  }

  setMuted(hand: Hand, muted: boolean): void {
    this.muted[hand] = muted;
    if (muted) this.silence(hand);
  }

  // ---------------------------------------------------------------- clock

  toCtx(p: number): number {
    return this.anchorCtx + (p - this.anchorPos) / this.rate;
  }

  positionAt(t: number): number {
    if (t >= this.anchorCtx) return this.anchorPos + (t - this.anchorCtx) * this.rate;
    if (this.previous) return this.previous.pos + (t - this.previous.ctx) * this.rate;
    return this.anchorPos;
  }

  rawPosition(): number {
    return this.positionAt(this.ctx.currentTime);
  }

  heardTime(): number {
    const now = this.ctx.currentTime;
    let latency = this.ctx.outputLatency;
    if (!(finite(latency) && latency > 0)) latency = this.ctx.baseLatency;
    if (!finite(latency)) latency = 0;
    let estimate = now - clamp(latency, 0, MAX_LATENCY);
    try {
      const ts = typeof this.ctx.getOutputTimestamp === 'function' ? this.ctx.getOutputTimestamp() : null;
      if (ts && finite(ts.contextTime) && ts.contextTime > 0 && finite(ts.performanceTime) && ts.performanceTime > 0) {
        const c = ts.contextTime + (this.clock.now() - ts.performanceTime) / 1000;
        if (c <= now && c > now - TIMESTAMP_AGE) estimate = c;
      }
    } catch {
      // no timestamp: keep the latency estimate
    }
    if (estimate < this.heard && this.heard - estimate < HELD_STEP_BACK) estimate = this.heard;
    this.heard = estimate;
    return estimate;
  }

  // ------------------------------------------------------------ scheduler

  restartCursors(): void {
    let i = 0;
    while (i < this.notes.length && this.over(this.notes[i])) i++;
    this.nextIndex = i;
    let c = 0;
    while (c < this.clicks.length && this.clicks[c].time < this.anchorPos - CLICK_TOLERANCE) c++;
    this.nextClick = c;
  }

  /** Begun before the position playing started from, and released by it. */
  private over(press: EnginePress): boolean {
    return press.start < this.anchorPos && Math.max(press.end, press.start) <= this.anchorPos;
  }

  addClick(time: number, accent: boolean): void {
    try {
      const stop = playClick(this.ctx, this.output, time, accent, this.clickStock.take());
      this.clickStops.add(stop);
      const wait = Math.max(0, time - this.ctx.currentTime) * 1000 + CLICK_KEEP_MS;
      this.clock.setTimeout(() => this.clickStops.delete(stop), wait);
    } catch {
      // a closed context makes no nodes
    }
  }

  tick(): void {
    if (!this.playing) return;
    if (this.ctx.state === 'closed') {
      this.pause();
      return;
    }
    const now = this.ctx.currentTime;
    this.schedule(now);

    const loop = this.loop;
    if (loop && this.anchorPos + (now + LOOK_AHEAD - this.anchorCtx) * this.rate >= loop.end) {
      this.previous = { pos: this.anchorPos, ctx: this.anchorCtx };
      this.anchorCtx = this.toCtx(loop.end);
      this.anchorPos = loop.start;
      this.restartCursors();
      this.schedule(now);
    }
    if (this.previous && now >= this.anchorCtx) this.previous = null;

    const v = expressionAt(this.curve, Math.max(0, this.rawPosition()), CURVE_FALLBACK);
    try {
      this.expression.gain.setTargetAtTime(finite(v) ? v * v : CURVE_FALLBACK * CURVE_FALLBACK, now, CURVE_TIME_CONSTANT);
    } catch {
      // a closed context refuses automation
    }

    if (!this.loop && this.rawPosition() >= this.duration + END_TAIL) {
      this.pause();
      this.anchorPos = this.duration;
      this.onEnded?.();
    }
    // Tops the stocks up on a task of their own, after this pass.
    this.stock.refill();
    this.clickStock.refill();
  }

  /**
   * Keeps ready the nodes of the most sampled voices a pass after play or
   * seek takes at once, anywhere in the piece: the presses under way at that
   * point and those that begin within one look-ahead (and one period).
   */
  private keepStock(): void {
    if (!this.sampler || this.closed) return;
    const width = (LOOK_AHEAD + PERIOD_MS / 1000) * this.rate;
    const notes = this.notes;
    const count = (p: EnginePress) => {
      const own = this.reedOverride[p.hand] ?? p.reeds;
      return (p.pitches?.length ?? 0) * (own && own.length > 0 ? own.length : 1);
    };
    // A press is taken by a pass from a point p when p lies in
    // (start − width, max(end, start)]; the most at once is found by sweeping
    // the openings (in the notes' order) against the closings sorted.
    const until = (i: number) => Math.max(notes[i].end, notes[i].start);
    // The closings depend on the notes alone: a tempo or reed change reuses them.
    if (this.closingFor !== notes) {
      this.closing = Uint32Array.from(notes.keys()).sort((a, b) => until(a) - until(b));
      this.closingFor = notes;
    }
    const closing = this.closing;
    let most = 0;
    let sum = 0;
    for (let i = 0, c = 0; i < notes.length; i++) {
      const opens = notes[i].start - width;
      while (c < closing.length && until(closing[c]) < opens) sum -= count(notes[closing[c++]]);
      sum += count(notes[i]);
      if (sum > most) most = sum;
    }
    this.stock.keep(most);
  }

  schedule(now: number): void {
    const loopEnd = this.loop ? this.loop.end : Infinity;
    const horizon = Math.min(loopEnd, this.anchorPos + (now + LOOK_AHEAD - this.anchorCtx) * this.rate);

    while (this.nextIndex < this.notes.length && this.notes[this.nextIndex].start < horizon) {
      const press = this.notes[this.nextIndex++];
      if (this.muted[press.hand]) continue;
      // Cursors start at the first press not over; later ones may be over too.
      if (this.over(press)) continue;
      // An end before the start still gets its attack and release.
      const endTime = this.toCtx(Math.min(Math.max(press.end, press.start), loopEnd));
      if (endTime <= now) continue;
      const startTime = Math.max(this.toCtx(press.start), now);
      const own = this.reedOverride[press.hand] ?? press.reeds;
      const reeds = own && own.length > 0 ? own : PLAIN_REED;
      const gain = finite(press.gain) && press.gain >= 0 ? press.gain : 1;
      const level = gain / Math.sqrt(reeds.length);
      for (const pitch of press.pitches ?? NO_PITCHES) {
        for (const reed of reeds) {
          const note = pitch + (reed?.offset ?? 0);
          if (!finite(note)) continue;
          this.startVoice(press.hand, note, startTime, endTime, finite(reed?.detune) ? reed.detune : 0, level);
        }
      }
    }

    while (this.nextClick < this.clicks.length && this.clicks[this.nextClick].time < horizon) {
      const beat = this.clicks[this.nextClick++];
      const t = this.toCtx(beat.time);
      if (this.metronome && t >= now - CLICK_LATENESS) this.addClick(Math.max(t, now), beat.accent);
    }
  }

  private readonly forget = (voice: VoiceHandle) => this.voices.delete(voice);

  private startVoice(hand: Hand, note: number, start: number, end: number, detune: number, level: number): void {
    const ended = this.forget;
    try {
      if (this.sampler) {
        this.voices.add(this.sampler.play(this.stock.take(), hand, note, start, end, ended, detune, level));
        this.sampledVoices++;
      } else {
        this.voices.add(SynthVoice(this.ctx, this.expression, hand, note, start, end, ended, { detune, level }));
        this.synthVoices++;
      }
    } catch {
      // a closed context or an unplayable value: this voice stays silent
    }
  }

  silence(hand?: Hand): void {
    const now = this.ctx.currentTime;
    if (!hand) {
      for (const stop of this.clickStops) stop();
      this.clickStops.clear();
    }
    for (const voice of [...this.voices]) {
      if (hand && voice.hand !== hand) continue;
      try {
        voice.stop(now);
      } catch {
        // stopped already
      }
      this.voices.delete(voice);
    }
  }
}
