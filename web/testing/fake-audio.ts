// A controllable stand-in for a Web Audio context, for tests: time moves only
// when the test says so, and every node, connection, parameter event, start
// and stop is recorded. It is as strict as a browser about bad times and values,
// so code that would throw in a real context throws here too.

type ParamEvent =
  | { kind: 'set'; value: number; time: number }
  | { kind: 'linear'; value: number; time: number }
  | { kind: 'exp'; value: number; time: number }
  | { kind: 'target'; value: number; time: number; tc: number };

function checkTime(t: number): void {
  if (!Number.isFinite(t) || t < 0) throw new RangeError(`bad time ${t}`);
}
function checkValue(v: number): void {
  if (!Number.isFinite(v)) throw new TypeError(`bad value ${v}`);
}

export class FakeParam {
  events: ParamEvent[] = [];
  /** Every call, in order, for assertions about what was asked. */
  calls: string[] = [];
  private base: number;

  constructor(private readonly ctx: FakeContext, initial: number) {
    this.base = initial;
  }

  get value(): number {
    return this.valueAt(this.ctx.currentTime);
  }
  set value(v: number) {
    checkValue(v);
    this.calls.push(`value=${v}`);
    if (this.events.length === 0) this.base = v;
    else this.insert({ kind: 'set', value: v, time: this.ctx.currentTime });
  }

  private insert(e: ParamEvent): void {
    let i = this.events.length;
    while (i > 0 && this.events[i - 1].time > e.time) i--;
    this.events.splice(i, 0, e);
  }

  setValueAtTime(value: number, time: number): this {
    checkValue(value); checkTime(time);
    this.calls.push(`set ${value} @${time}`);
    this.insert({ kind: 'set', value, time });
    return this;
  }
  linearRampToValueAtTime(value: number, time: number): this {
    checkValue(value); checkTime(time);
    this.calls.push(`linear ${value} @${time}`);
    this.insert({ kind: 'linear', value, time });
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number): this {
    checkValue(value); checkTime(time);
    if (value === 0) throw new RangeError('exponential ramp to 0');
    this.calls.push(`exp ${value} @${time}`);
    this.insert({ kind: 'exp', value, time });
    return this;
  }
  setTargetAtTime(value: number, time: number, tc: number): this {
    checkValue(value); checkTime(time);
    if (!(tc >= 0)) throw new RangeError('bad time constant');
    this.calls.push(`target ${value} @${time} tc ${tc}`);
    this.insert({ kind: 'target', value, time, tc });
    return this;
  }
  cancelScheduledValues(time: number): this {
    checkTime(time);
    this.calls.push(`cancel @${time}`);
    this.events = this.events.filter((e) => e.time < time);
    return this;
  }
  cancelAndHoldAtTime(time: number): this {
    checkTime(time);
    this.calls.push(`hold @${time}`);
    const v = this.valueAt(time);
    this.events = this.events.filter((e) => e.time < time);
    this.insert({ kind: 'set', value: v, time });
    return this;
  }

  /** The value the automation gives at time t. */
  valueAt(t: number): number {
    let v = this.base;
    let tPrev = 0;
    let target: { value: number; tc: number; t0: number; from: number } | null = null;
    const held = (time: number) =>
      target ? target.value + (target.from - target.value) * Math.exp(-(time - target.t0) / Math.max(target.tc, 1e-12)) : v;
    for (const e of this.events) {
      if (e.kind === 'linear' || e.kind === 'exp') {
        const from = held(tPrev);
        if (t < e.time) {
          const f = e.time > tPrev ? (t - tPrev) / (e.time - tPrev) : 1;
          if (t < tPrev) return from;
          return e.kind === 'linear' ? from + (e.value - from) * f : from * (e.value / from) ** f;
        }
        v = e.value; target = null; tPrev = e.time;
        continue;
      }
      if (t < e.time) return held(t);
      if (e.kind === 'set') { v = e.value; target = null; }
      else target = { value: e.value, tc: e.tc, t0: e.time, from: held(e.time) };
      tPrev = e.time;
    }
    return held(t);
  }
}

export class FakeNode {
  readonly outputs: FakeNode[] = [];
  /** Every node this one was ever connected to, kept after a disconnect. */
  readonly history: FakeNode[] = [];
  disconnected = false;
  constructor(readonly ctx: FakeContext, readonly kind: string) {}
  connect<T extends FakeNode>(node: T): T {
    this.outputs.push(node);
    this.history.push(node);
    return node;
  }
  disconnect(): void {
    this.disconnected = true;
    this.outputs.length = 0;
  }
}

export class FakeGain extends FakeNode {
  readonly gain: FakeParam;
  constructor(ctx: FakeContext) {
    super(ctx, 'gain');
    this.gain = new FakeParam(ctx, 1);
  }
}

export class FakeFilter extends FakeNode {
  type = 'lowpass';
  readonly frequency: FakeParam;
  readonly Q: FakeParam;
  constructor(ctx: FakeContext) {
    super(ctx, 'filter');
    this.frequency = new FakeParam(ctx, 350);
    this.Q = new FakeParam(ctx, 1);
  }
}

export class FakeSource extends FakeNode {
  buffer: FakeBuffer | null = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  type = 'sine';
  readonly playbackRate: FakeParam;
  readonly frequency: FakeParam;
  readonly detune: FakeParam;
  startTime: number | null = null;
  stopTime: number | null = null;
  stopCalls: number[] = [];
  ended = false;
  onended: (() => void) | null = null;

  constructor(ctx: FakeContext, kind: 'buffer' | 'osc') {
    super(ctx, kind);
    this.playbackRate = new FakeParam(ctx, 1);
    this.frequency = new FakeParam(ctx, 440);
    this.detune = new FakeParam(ctx, 0);
  }

  start(when = 0): void {
    checkTime(when);
    if (this.startTime !== null) throw new DOMException('started twice', 'InvalidStateError');
    this.startTime = Math.max(when, this.ctx.currentTime);
  }
  stop(when = 0): void {
    checkTime(when);
    if (this.startTime === null) throw new DOMException('stop before start', 'InvalidStateError');
    this.stopCalls.push(when);
    if (!this.ended) this.stopTime = Math.max(when, this.ctx.currentTime);
  }

  /** Audible span on the audio clock, or null when it never sounds. */
  span(): [number, number] | null {
    if (this.startTime === null) return null;
    const end = this.stopTime ?? Infinity;
    return end > this.startTime ? [this.startTime, end] : null;
  }

  /** The gain node this source feeds, when it feeds one directly or through a filter. */
  gainNode(): FakeGain | undefined {
    let n: FakeNode | undefined = this.history[0];
    while (n && !(n instanceof FakeGain)) n = n.history[0];
    return n;
  }
}

/** A constant source: kept apart from `sources`, which hold the voices and clicks. */
export class FakeConstant extends FakeNode {
  readonly offset: FakeParam;
  startTime: number | null = null;
  constructor(ctx: FakeContext) {
    super(ctx, 'constant');
    this.offset = new FakeParam(ctx, 1);
  }
  stopTime: number | null = null;
  start(when = 0): void {
    checkTime(when);
    this.startTime = Math.max(when, this.ctx.currentTime);
  }
  stop(when = 0): void {
    checkTime(when);
    if (this.startTime === null) throw new DOMException('stop before start', 'InvalidStateError');
    this.stopTime = Math.max(when, this.ctx.currentTime);
  }
  /** Whether it feeds anything at audio-clock time t. */
  flowsAt(t: number): boolean {
    return this.startTime !== null && this.startTime <= t && (this.stopTime === null || t < this.stopTime) && !this.disconnected;
  }
}

export class FakeBuffer {
  constructor(readonly duration: number, readonly sampleRate = 22050) {}
  get length(): number {
    return Math.round(this.duration * this.sampleRate);
  }
}

export interface FakeOptions {
  state?: AudioContextState;
  outputLatency?: number;
  baseLatency?: number;
}

export class FakeContext {
  currentTime = 0;
  state: AudioContextState;
  outputLatency: number | undefined;
  baseLatency: number | undefined;
  readonly destination: FakeNode;
  readonly sources: FakeSource[] = [];
  readonly gains: FakeGain[] = [];
  readonly filters: FakeFilter[] = [];
  readonly nodes: FakeNode[] = [];
  /** When set, getOutputTimestamp answers with it. */
  timestamp: { contextTime?: number; performanceTime?: number } | null = null;
  /**
   * What resume() does: 'run' resolves and runs, 'hang' never settles, 'reject' refuses,
   * 'later' waits until the test calls startsNow().
   */
  resumeMode: 'run' | 'hang' | 'reject' | 'later' = 'run';
  private waiting: (() => void)[] = [];
  resumeCalls = 0;
  suspendCalls = 0;
  /** Like some browsers, refuse to make nodes once closed. */
  throwWhenClosed = true;

  constructor(options: FakeOptions = {}) {
    this.state = options.state ?? 'running';
    this.outputLatency = options.outputLatency;
    this.baseLatency = options.baseLatency;
    this.destination = new FakeNode(this, 'destination');
  }

  private made<T extends FakeNode>(node: T): T {
    if (this.throwWhenClosed && this.state === 'closed') throw new DOMException('closed', 'InvalidStateError');
    this.nodes.push(node);
    return node;
  }

  createGain(): FakeGain {
    const g = this.made(new FakeGain(this));
    this.gains.push(g);
    return g;
  }
  createBufferSource(): FakeSource {
    const s = this.made(new FakeSource(this, 'buffer'));
    this.sources.push(s);
    return s;
  }
  createOscillator(): FakeSource {
    const s = this.made(new FakeSource(this, 'osc'));
    this.sources.push(s);
    return s;
  }
  createBiquadFilter(): FakeFilter {
    const f = this.made(new FakeFilter(this));
    this.filters.push(f);
    return f;
  }
  createConstantSource(): FakeConstant {
    return this.made(new FakeConstant(this));
  }
  createDynamicsCompressor(): FakeNode {
    return this.made(new FakeNode(this, 'compressor'));
  }
  createMediaStreamDestination(): FakeNode & { stream: { id: string } } {
    const n = this.made(new FakeNode(this, 'stream')) as FakeNode & { stream: { id: string } };
    n.stream = { id: 'tap' };
    return n;
  }
  getOutputTimestamp(): { contextTime?: number; performanceTime?: number } {
    return this.timestamp ?? {};
  }
  decodeAudioData(data: ArrayBuffer): Promise<FakeBuffer> {
    const text = new TextDecoder().decode(data);
    const seconds = Number(text);
    return Number.isFinite(seconds) ? Promise.resolve(new FakeBuffer(seconds)) : Promise.reject(new DOMException('bad audio', 'EncodingError'));
  }
  resume(): Promise<void> {
    this.resumeCalls++;
    if (this.resumeMode === 'hang') return new Promise(() => {});
    if (this.resumeMode === 'reject') return Promise.reject(new Error('not allowed'));
    if (this.resumeMode === 'later') return new Promise((resolve) => this.waiting.push(resolve));
    if (this.state !== 'closed') this.state = 'running';
    return Promise.resolve();
  }
  /** A context that started late: it runs from now, and the resumes waiting for it settle. */
  startsNow(): void {
    if (this.state !== 'closed') this.state = 'running';
    for (const resolve of this.waiting.splice(0)) resolve();
  }
  suspend(): Promise<void> {
    this.suspendCalls++;
    if (this.state === 'closed') return Promise.reject(new DOMException('closed', 'InvalidStateError'));
    this.state = 'suspended';
    return Promise.resolve();
  }
  /** The constant sources made so far (the engine's inaudible feed). */
  constants(): FakeConstant[] {
    return this.nodes.filter((n): n is FakeConstant => n instanceof FakeConstant);
  }
  close(): Promise<void> {
    if (this.state === 'closed') return Promise.reject(new DOMException('closed', 'InvalidStateError'));
    this.state = 'closed';
    return Promise.resolve();
  }

  /** Moves the clock to t and fires the ended events of sources stopped by then. */
  advanceTo(t: number): void {
    this.currentTime = Math.max(this.currentTime, t);
    for (const s of this.sources) {
      if (!s.ended && s.stopTime !== null && s.stopTime <= this.currentTime) {
        s.ended = true;
        s.onended?.();
      }
    }
  }

  /** The sources that sound at any moment of [from, to). */
  soundingBetween(from: number, to: number): FakeSource[] {
    return this.sources.filter((s) => {
      const span = s.span();
      return span !== null && span[0] < to && span[1] > from;
    });
  }

  asAudio(): AudioContext {
    return this as unknown as AudioContext;
  }
}

/** A clock whose timers run only when the test moves it. */
export class FakeClock {
  nowMs = 0;
  private timers = new Map<number, { at: number; fn: () => void; every: number | null }>();
  private nextId = 1;

  now(): number {
    return this.nowMs;
  }
  setTimeout(fn: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.timers.set(id, { at: this.nowMs + Math.max(0, ms), fn, every: null });
    return id;
  }
  clearTimeout(id: unknown): void {
    this.timers.delete(id as number);
  }
  setInterval(fn: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.timers.set(id, { at: this.nowMs + ms, fn, every: Math.max(1, ms) });
    return id;
  }
  clearInterval(id: unknown): void {
    this.timers.delete(id as number);
  }
  /** Number of repeating timers still set. */
  intervals(): number {
    return [...this.timers.values()].filter((t) => t.every !== null).length;
  }
  /** Runs every timer due up to nowMs + ms, in time order. */
  advance(ms: number, onEach?: (atMs: number) => void): void {
    const end = this.nowMs + ms;
    for (;;) {
      let id = -1;
      let best = Infinity;
      for (const [k, t] of this.timers) if (t.at <= end && t.at < best) { best = t.at; id = k; }
      if (id < 0) break;
      const t = this.timers.get(id)!;
      this.nowMs = t.at;
      onEach?.(t.at);
      if (t.every === null) this.timers.delete(id);
      else t.at += t.every;
      t.fn();
    }
    this.nowMs = end;
  }
}
