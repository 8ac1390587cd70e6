// Where the music is: the score position tied to a moment of the audio clock,
// the position of the loop pass before a wrap until its end is heard, and the
// moment actually heard, behind the scheduled one by the output latency.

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

const MAX_LATENCY = 0.5;
const HELD_STEP_BACK = 0.05;
const TIMESTAMP_AGE = 1;

export const finite = (x: unknown): x is number => typeof x === 'number' && Number.isFinite(x);

/** Clamps into lo … hi; a NaN lands on lo. */
export function clamp(x: number, lo: number, hi: number): number {
  return x > lo ? (x < hi ? x : hi) : lo;
}

export class PositionClock {
  /** The score position `anchorPos` sounds at the audio time `anchorCtx`. */
  private anchorCtx = 0;
  private anchorPos = 0;
  /** The anchor of the loop pass before a wrap, while its end is still ahead. */
  private previousCtx = 0;
  private previousPos = 0;
  private wrapped = false;
  private speed = 1;
  private heard = 0;

  constructor(private readonly ctx: BaseAudioContext, private readonly clock: EngineClock) {}

  /** Score seconds per audio second. */
  get rate(): number {
    return this.speed;
  }

  set rate(factor: number) {
    this.speed = factor;
  }

  /** Where playing starts from, or where it stands while paused. */
  get origin(): number {
    return this.anchorPos;
  }

  /** Stands at `position` until started. */
  hold(position: number): void {
    this.anchorPos = position;
    this.wrapped = false;
  }

  /** The held position sounds at the audio time `at`. */
  start(at: number): void {
    this.anchorCtx = at;
    this.wrapped = false;
    this.heard = 0;
  }

  /** From the audio time of `end` on, the music is at `start` again. */
  wrap(start: number, end: number): void {
    this.previousPos = this.anchorPos;
    this.previousCtx = this.anchorCtx;
    this.wrapped = true;
    this.anchorCtx = this.toCtx(end);
    this.anchorPos = start;
  }

  /** Lets go of the pass before a wrap once its end has come. */
  settle(now: number): void {
    if (this.wrapped && now >= this.anchorCtx) this.wrapped = false;
  }

  toCtx(p: number): number {
    return this.anchorCtx + (p - this.anchorPos) / this.speed;
  }

  /** The position the current anchor gives at audio time t, before it as after. */
  ahead(t: number): number {
    return this.anchorPos + (t - this.anchorCtx) * this.speed;
  }

  positionAt(t: number): number {
    if (t >= this.anchorCtx) return this.anchorPos + (t - this.anchorCtx) * this.speed;
    if (this.wrapped) return this.previousPos + (t - this.previousCtx) * this.speed;
    return this.anchorPos;
  }

  /** The position being scheduled now. */
  scheduled(): number {
    return this.positionAt(this.ctx.currentTime);
  }

  /** The audio time being heard now: the output's timestamp when fresh, else now less the latency. */
  heardTime(): number {
    const ctx = this.ctx as AudioContext;
    const now = ctx.currentTime;
    let latency = ctx.outputLatency;
    if (!(finite(latency) && latency > 0)) latency = ctx.baseLatency;
    if (!finite(latency)) latency = 0;
    let estimate = now - clamp(latency, 0, MAX_LATENCY);
    try {
      const ts = typeof ctx.getOutputTimestamp === 'function' ? ctx.getOutputTimestamp() : null;
      if (ts && finite(ts.contextTime) && ts.contextTime > 0 && finite(ts.performanceTime) && ts.performanceTime > 0) {
        const c = ts.contextTime + (this.clock.now() - ts.performanceTime) / 1000;
        if (c <= now && c > now - TIMESTAMP_AGE) estimate = c;
      }
    } catch {
      // a context without a timestamp to give: the latency estimate stands
    }
    if (estimate < this.heard && this.heard - estimate < HELD_STEP_BACK) estimate = this.heard;
    this.heard = estimate;
    return estimate;
  }
}
