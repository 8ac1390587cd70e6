// Plays a plan on the Web Audio clock: a 25 ms scheduler places every voice
// 0.15 s ahead, and the drawn position follows what is actually heard.
// The position clock, the scheduler and the voices do the work; the engine
// ties them to the transport's calls and the timer.
//
// The one start path, from a press to the first sound, and where the output rests:
//
//   resting --wake--> waking --runs--> playing (placed after the lead) --pause--> idle
//      ^                 |                                                          |
//      |                 +--does not run in WAKE_LIMIT_MS: play answers false       |
//      +-------------------------- REST_AFTER_MS without a start ------------------+
//
// - idle: the context runs, nothing plays. After REST_AFTER_MS without a start the
//   output rests: the inaudible feed stops and the context is suspended, so the sound
//   server corks the stream and neither process renders anything. An engine that has
//   never been woken rests after FIRST_REST_MS already, once its clock is past
//   CLOCK_SETTLED (else at REST_AFTER_MS): nobody is stepping back to play again yet.
// - waking: resume() is asked, at most WAKE_LIMIT_MS (the caller may give more to a
//   context that is still starting). The feed starts with it: WebKit's output loses the
//   first tens of milliseconds of what follows exact silence, so a constant far below
//   hearing (FEED_LEVEL) flows from the wake until the output rests again.
// - the lead, a rule of placing and no wait: the first sound (a count-in click or the
//   music) goes START_DELAY after the press as the audio clock counts it, and no sooner
//   than PLACE_LEAD after the clock when it is placed, FEED_LEAD after the feed began and
//   START_DELAY after CLOCK_SETTLED (a new context's clock stalls and then catches up in a
//   burst in its first second, and what sat in the burst is lost). On a running output
//   the press is the clock now. After a rest it is where the suspended clock stood: the
//   clock ran while the resume was coming (what it rendered is on its way out already),
//   and counting the delay from the clock now would add that to every first press.
//   Until the first sound the position holds, as in a count-in.
// - playing: the scheduler's timer runs; pause (or the end) leads to idle.
// Every start has its own number: pause, load and close end a start still waking, and a
// start whose number is no longer current places nothing. A play while a start is under
// way joins it: one start, one timer. No step waits longer than its wake.
// A context that does not run within its wake is the transport's to replace: it makes a
// new engine at the same place and waits for that one's wake, within the press's limit.
import { Sampler } from './sampler';
import { expressionAt, type CurvePoint } from './tempo';
import { PositionClock, clamp, finite, systemClock, type EngineClock } from './engine-clock';
import { LOOK_AHEAD, PERIOD_MS, Scheduler, type EngineBeat, type EngineCountIn, type EnginePress, type EngineReed } from './engine-scheduler';
import { Voices, type LiveCounts } from './engine-voices';
import { CurveGain } from './curve-gain';
import type { Hand } from '../package';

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

export type SampleLoader = (ctx: BaseAudioContext) => Promise<Sampler>;

export const START_DELAY = 0.05;
export const END_TAIL = 0.2;
export const CURVE_FALLBACK = 0.67;
export const CURVE_TIME_CONSTANT = 0.03;
export const WAKE_LIMIT_MS = 600;
/**
 * A context's first moments of output are not to be trusted in WebKit: on a busy machine
 * its clock stalls and then catches up in a burst larger than the sound server holds, and
 * what was placed there is lost (a first count-in click went missing). Nothing is placed
 * before the clock has passed this.
 */
export const CLOCK_SETTLED = 1;
/** Audio-clock seconds the feed runs at least before the first sound. */
export const FEED_LEAD = 0.02;
/**
 * The least lead of a first sound over the clock as it is placed: one scheduler period,
 * what a busy page may take to place it before the audio thread gets there.
 */
export const PLACE_LEAD = PERIOD_MS / 1000;
/** Far below hearing (and below the last bit of 24-bit sound): it only keeps the output from being exact silence. */
export const FEED_LEVEL = 2 ** -24;
/**
 * Idle this long (no start, nothing sounding), the output rests. Long enough that
 * stepping back a bar and playing again, as practice goes, finds the output running;
 * short enough that a page left open costs next to nothing from a few seconds on.
 */
export const REST_AFTER_MS = 5000;
/**
 * The rest of an engine never woken: a new context's first second of clock (which a first
 * start would otherwise have to wait out after the rest), and half a second for a busy
 * machine's late start. Resting sooner than REST_AFTER_MS there is 4 s less rendering at
 * every piece opened and not played.
 */
export const FIRST_REST_MS = 1500;

/** The engine's sound as a recorder reads it: the context, the output node, the audio-clock seconds heard now. */
export interface EngineTapPoint {
  context: AudioContext;
  node: AudioNode;
  heardTime(): number;
  /** The position heard at an audio-clock moment while playing; where playing stands while paused. */
  positionAt(audioTime: number): number;
  /** Audio-clock seconds of the last run's first sound (its first count-in click, else its first note). */
  playedFrom(): number;
  /** Audio-clock seconds where the last run was paused; infinite while it plays. */
  playedUntil(): number;
}

export class PlaybackEngine {
  private readonly ctx: AudioContext;
  /** The loudness curve's gain, which every voice goes through. */
  readonly expression: GainNode;
  readonly output: DynamicsCompressorNode;
  readonly ready: Promise<boolean>;
  onEnded: (() => void) | null = null;

  private readonly timers: EngineClock;
  private readonly clock: PositionClock;
  private readonly voices: Voices;
  private readonly scheduler: Scheduler;
  private readonly curveGain: CurveGain;
  private curve: readonly CurvePoint[] = [];
  private duration = 0;
  private loop: LoopRange | null = null;
  private playing = false;
  private timer: unknown = null;
  private recording: MediaStreamAudioDestinationNode | null = null;
  // Where the last run began and was paused on the audio clock: a recording started or stopped a little later still keeps to them.
  private runFrom = 0;
  private runUntil = 0;
  /** The number of the latest start; a start whose number has moved on places nothing. */
  private startNumber = 0;
  /** The start under way (waking), which a play meanwhile joins. */
  private pending: Promise<boolean> | null = null;
  /** The inaudible feed while the output is awake, and the clock time it began. */
  private feed: ConstantSourceNode | null = null;
  private feedFrom = 0;
  /** Where the clock stood suspended when a start woke it: the press, on the audio clock. */
  private resumedFrom: number | null = null;
  private restTimer: unknown = null;
  /** Whether a start has ever woken the output: until then a shorter rest serves. */
  private woken = false;
  /** The rest's suspend, until it settles: a wake meanwhile waits for it, then resumes. */
  private suspending: Promise<void> | null = null;
  private closed = false;
  private samples: EngineReport['samples'] = 'loading';
  // Made once: the timer calls it every period.
  private readonly pass = () => this.tick();

  constructor(ctx?: AudioContext, clock: EngineClock = systemClock, loadSamples: SampleLoader = (c) => Sampler.load(c)) {
    this.ctx = ctx ?? new AudioContext({ latencyHint: 'interactive' });
    this.timers = clock;
    this.expression = this.ctx.createGain();
    this.curveGain = new CurveGain(this.expression.gain, CURVE_FALLBACK * CURVE_FALLBACK);
    this.output = this.ctx.createDynamicsCompressor();
    this.expression.connect(this.output);
    this.output.connect(this.ctx.destination);
    this.clock = new PositionClock(this.ctx, clock);
    this.voices = new Voices(this.ctx, this.expression, this.output, clock);
    this.scheduler = new Scheduler(this.clock, this.voices);
    this.ready = Promise.resolve()
      .then(() => loadSamples(this.ctx))
      .then(
        (sampler) => {
          this.voices.useSamples(sampler);
          this.samples = 'loaded';
          this.keepStock();
          return true;
        },
        (error: unknown) => {
          // The page reads the failure off the report; the reason goes to the log.
          console.error('Brevino: the accordion samples did not load; notes are synthesised', error);
          this.samples = 'failed';
          return false;
        },
      );
    // Decoding the samples needs no running output: a page opened and not played rests.
    this.armRest();
  }

  /** Starts the inaudible feed, straight into the destination (past the recording tap), unless it runs. */
  private feedOn(): void {
    if (this.feed || this.closed || typeof this.ctx.createConstantSource !== 'function') return;
    try {
      const feed = this.ctx.createConstantSource();
      feed.offset.value = FEED_LEVEL;
      feed.connect(this.ctx.destination);
      feed.start();
      this.feed = feed;
      this.feedFrom = this.ctx.currentTime;
    } catch {
      // A context that cannot make it plays as before, only with that loss after silence.
    }
  }

  private feedOff(): void {
    const feed = this.feed;
    this.feed = null;
    if (!feed) return;
    try {
      feed.stop();
      feed.disconnect();
    } catch {
      // a closed context has stopped it already
    }
  }

  /** (Re)starts the idle count; when it runs out with no start under way, the output rests. */
  private armRest(): void {
    if (this.restTimer !== null) this.timers.clearTimeout(this.restTimer);
    const after = this.woken ? REST_AFTER_MS : FIRST_REST_MS;
    this.restTimer = this.closed ? null : this.timers.setTimeout(() => this.rest(!this.woken), after);
  }

  private rest(first = false): void {
    this.restTimer = null;
    if (this.playing || this.pending || this.closed) return;
    // Its clock not yet settled: resting now would leave the first press to wait that out.
    if (first && this.running() && this.ctx.currentTime < CLOCK_SETTLED) {
      this.restTimer = this.timers.setTimeout(() => this.rest(), REST_AFTER_MS - FIRST_REST_MS);
      return;
    }
    this.resumedFrom = null;
    this.feedOff();
    if (!this.running()) return;
    const suspending: Promise<void> = Promise.resolve()
      .then(() => this.ctx.suspend())
      .catch(() => undefined)
      .finally(() => {
        if (this.suspending === suspending) this.suspending = null;
      });
    this.suspending = suspending;
  }

  /** Whether the clicks of the metronome sound with the music. */
  get metronome(): boolean {
    return this.scheduler.metronome;
  }

  set metronome(on: boolean) {
    this.scheduler.metronome = on;
  }

  report(): EngineReport {
    return { samples: this.samples, sampledVoices: this.voices.sampled, synthVoices: this.voices.synthesised };
  }

  /** Voices and clicks alive now, and the voice nodes made ahead. */
  live(): LiveCounts {
    return this.voices.live();
  }

  /** Where a recorder takes the sound sample by sample: the node all of it passes, and the moment heard now. */
  audioTap(): EngineTapPoint {
    return {
      context: this.ctx,
      node: this.output,
      heardTime: () => this.clock.heardTime(),
      positionAt: (t) => (this.playing ? clamp(this.clock.positionAt(t), 0, this.duration) : this.clock.origin),
      playedFrom: () => this.runFrom,
      playedUntil: () => (this.playing ? Infinity : this.runUntil),
    };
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
    this.scheduler.load(presses, beats ?? []);
    this.curve = Array.isArray(curve) ? curve : [];
    this.duration = finite(duration) && duration > 0 ? duration : 0;
    this.loop = null;
    this.clock.hold(0);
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

  /** The position heard now, or where playing stands while paused. */
  position(): number {
    if (!this.playing) return this.clock.origin;
    return clamp(this.clock.positionAt(this.clock.heardTime()), 0, this.duration);
  }

  /** The position being scheduled now: ahead of the heard one by the output latency. */
  rawPosition(): number {
    return this.clock.scheduled();
  }

  async wake(limit = WAKE_LIMIT_MS): Promise<boolean> {
    if (this.closed || this.ctx.state === 'closed') return false;
    // A wake is a start coming: the output stays awake for it, and the feed flows from now.
    this.woken = true;
    this.armRest();
    // A context still being put to rest would be suspended under the start: resumed after.
    if (this.suspending) await this.suspending;
    if (this.closed || (this.ctx.state as AudioContextState) === 'closed') return false;
    this.feedOn();
    if (this.running()) return true;
    // Stands still until the resume: the press as the audio clock counts it.
    this.resumedFrom ??= this.ctx.currentTime;
    let timer: unknown = null;
    const resumed = Promise.resolve()
      .then(() => this.ctx.resume())
      // A refused resume shows in the state read below, which is the answer.
      .catch(() => undefined);
    const timedOut = new Promise<void>((resolve) => {
      timer = this.timers.setTimeout(resolve, limit);
    });
    await Promise.race([resumed, timedOut]);
    this.timers.clearTimeout(timer);
    return this.running();
  }

  // Read afresh: resume() changes the state behind the compiler's back.
  private running(): boolean {
    return (this.ctx.state as AudioContextState) === 'running';
  }

  async close(): Promise<void> {
    this.pause();
    this.closed = true;
    this.feedOff();
    if (this.restTimer !== null) this.timers.clearTimeout(this.restTimer);
    this.restTimer = null;
    this.voices.clear();
    try {
      await this.ctx.close();
    } catch {
      // closing a context already closed refuses, and leaves it as wanted
    }
  }

  /**
   * Starts playing (see the start path above). Answers whether the context ran when the
   * music was placed; false also for a start ended before it placed anything.
   */
  play(countIn?: EngineCountIn | null): Promise<boolean> {
    if (this.closed) return Promise.resolve(false);
    if (this.playing) return Promise.resolve(this.running());
    if (this.pending) return this.pending;
    const number = ++this.startNumber;
    const start = this.begin(number, countIn).finally(() => {
      if (this.pending === start) this.pending = null;
      // A start that placed nothing leaves the output to rest as after a pause.
      if (!this.playing) this.armRest();
    });
    this.pending = start;
    return start;
  }

  private async begin(number: number, countIn?: EngineCountIn | null): Promise<boolean> {
    // play goes on whatever the wake answers: the caller replaces a context that cannot wake.
    const running = await this.wake();
    // Paused, loaded or closed meanwhile, or the context closed under the page: nothing to place.
    if (number !== this.startNumber || this.closed || this.ctx.state === 'closed') return false;
    this.pending = null;
    const live = running && this.running();
    this.place(countIn, live);
    return live;
  }

  /** Places the music; the lead is for a running output only (an offline render has none). */
  private place(countIn: EngineCountIn | null | undefined, live: boolean): void {
    if (this.clock.origin >= this.duration) this.clock.hold(this.loop ? this.loop.start : 0);
    const now = this.ctx.currentTime;
    const pressed = this.resumedFrom ?? now;
    this.resumedFrom = null;
    const n = live
      ? Math.max(pressed + START_DELAY, now + PLACE_LEAD, this.feedFrom + FEED_LEAD, CLOCK_SETTLED + START_DELAY)
      : now + START_DELAY;
    this.runFrom = n;
    const beats = countIn && finite(countIn.beats) && countIn.beats > 0 ? Math.floor(countIn.beats) : 0;
    const interval = countIn && finite(countIn.interval) && countIn.interval > 0 ? countIn.interval : 0;
    const spacing = interval / this.clock.rate;
    const accentEvery = (countIn && (countIn.barBeats > 0 ? countIn.barBeats : countIn.beats > 0 ? countIn.beats : 1)) || 1;
    for (let i = 0; i < beats; i++) this.voices.click(n + i * spacing, i % accentEvery === 0);
    const musicAt = n + beats * spacing;
    this.clock.start(musicAt);
    this.scheduler.restart(this.clock.origin);
    // What begins within a look-ahead of the music's start is placed now, however far ahead
    // that start lies (past a fresh context's first second): left to the timer, a tick late
    // on a busy page would sound the first notes late. A count-in gives the timer its beats.
    if (beats === 0) this.scheduler.pass(Math.max(now, musicAt - START_DELAY), this.loop ? this.loop.end : Infinity);
    this.playing = true;
    if (this.restTimer !== null) this.timers.clearTimeout(this.restTimer);
    this.restTimer = null;
    this.tick();
    if (this.playing) this.timer = this.timers.setInterval(this.pass, PERIOD_MS);
  }

  /** Stops playing, and ends a start still waking; the output rests after a while. */
  pause(): void {
    this.startNumber++;
    this.pending = null;
    this.resumedFrom = null;
    this.halt();
    this.armRest();
  }

  /** Stops the music where it is scheduled; a start under way goes on. */
  private halt(): void {
    if (!this.playing) return;
    this.runUntil = this.ctx.currentTime;
    this.clock.hold(clamp(this.clock.scheduled(), 0, this.duration));
    this.playing = false;
    if (this.timer !== null) this.timers.clearInterval(this.timer);
    this.timer = null;
    this.voices.silence();
  }

  seek(seconds: number): void {
    if (typeof seconds !== 'number' || Number.isNaN(seconds)) return;
    const wasPlaying = this.playing;
    this.halt();
    this.clock.hold(clamp(seconds, 0, this.duration));
    if (wasPlaying) void this.play();
  }

  setRate(factor: number): void {
    // A rate that is not a positive number would stop the clock or run it backwards.
    if (factor === this.clock.rate || !finite(factor) || factor <= 0) return;
    const wasPlaying = this.playing;
    this.halt();
    this.clock.rate = factor;
    this.keepStock();
    if (wasPlaying) void this.play();
  }

  setReeds(hand: Hand, reeds: readonly EngineReed[] | null | undefined): void {
    this.scheduler.setReeds(hand, reeds);
    this.keepStock();
  }

  setMuted(hand: Hand, muted: boolean): void {
    this.scheduler.setMuted(hand, muted);
    if (muted) this.voices.silence(hand);
  }

  /**
   * Stands playing, without the timer, where a running engine is when its
   * scheduled position is `position` right now, as after play or seek there,
   * or, given `placed`, with what begins before it placed by earlier passes:
   * so that one pass (`tick`) can be measured on its own. `pause` ends it.
   */
  cue(position: number, placed = -Infinity): void {
    if (this.timer !== null || this.pending || this.closed) return;
    this.clock.hold(position);
    this.clock.start(this.ctx.currentTime);
    this.scheduler.restart(position);
    this.scheduler.skipBefore(placed);
    this.playing = true;
  }

  /** One scheduler pass; the timer makes one every period while playing. */
  tick(): void {
    if (!this.playing) return;
    if (this.ctx.state === 'closed') {
      this.pause();
      return;
    }
    const now = this.ctx.currentTime;
    const loop = this.loop;
    const loopEnd = loop ? loop.end : Infinity;
    this.scheduler.pass(now, loopEnd);

    if (loop && this.clock.ahead(now + LOOK_AHEAD) >= loop.end) {
      this.clock.wrap(loop.start, loop.end);
      this.scheduler.restart(loop.start);
      this.scheduler.pass(now, loopEnd);
    }
    this.clock.settle(now);

    const v = expressionAt(this.curve, Math.max(0, this.clock.scheduled()), CURVE_FALLBACK);
    try {
      this.curveGain.aim(finite(v) ? v * v : CURVE_FALLBACK * CURVE_FALLBACK, now, CURVE_TIME_CONSTANT);
    } catch {
      // a context closed since the check above refuses automation, and plays no more
    }

    if (!this.loop && this.clock.scheduled() >= this.duration + END_TAIL) {
      this.pause();
      this.clock.hold(this.duration);
      this.onEnded?.();
    }
    // Tops the stocks up on a task of their own, after this pass.
    this.voices.refill();
  }

  /** Keeps ready the nodes of the most sampled voices a pass after play or seek takes at once. */
  private keepStock(): void {
    if (!this.voices.sampling || this.closed) return;
    this.voices.keep(this.scheduler.stockWanted());
  }
}
