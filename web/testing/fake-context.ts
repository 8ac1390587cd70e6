// A recording stand-in for CanvasRenderingContext2D: the test environment has
// no canvas. It keeps the state the drawing code reads back (transform, alpha,
// styles) and logs every paint operation with the state it was painted in.

export interface FakeGradient {
  kind: 'linear' | 'radial';
  args: number[];
  stops: [number, string][];
  addColorStop(offset: number, colour: string): void;
}

export interface PaintOp {
  op: string;
  args: unknown[];
  fillStyle: unknown;
  strokeStyle: unknown;
  globalAlpha: number;
  lineWidth: number;
  font: string;
  shadowBlur: number;
  shadowColor: string;
  shadowOffsetX: number;
  shadowOffsetY: number;
  lineDash: number[];
  transform: Matrix;
  clipped: boolean;
  composite: string;
}

export type Matrix = [number, number, number, number, number, number];

interface State {
  fillStyle: unknown;
  strokeStyle: unknown;
  globalAlpha: number;
  lineWidth: number;
  font: string;
  textAlign: string;
  textBaseline: string;
  lineJoin: string;
  shadowBlur: number;
  shadowColor: string;
  shadowOffsetX: number;
  shadowOffsetY: number;
  lineDash: number[];
  transform: Matrix;
  clipped: boolean;
  composite: string;
}

const paintOps = new Set(['fill', 'stroke', 'fillRect', 'strokeRect', 'fillText', 'strokeText', 'drawImage', 'clearRect']);

function multiply(m: Matrix, n: Matrix): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export class FakeCanvasContext {
  ops: PaintOp[] = [];
  /** Every call, paint or not, by name. */
  calls: { name: string; args: unknown[] }[] = [];
  canvas: FakeCanvas | undefined;
  private stack: State[] = [];
  private s: State = {
    fillStyle: '#000000',
    strokeStyle: '#000000',
    globalAlpha: 1,
    lineWidth: 1,
    font: '10px sans-serif',
    textAlign: 'start',
    textBaseline: 'alphabetic',
    lineJoin: 'miter',
    shadowBlur: 0,
    shadowColor: 'rgba(0, 0, 0, 0)',
    shadowOffsetX: 0,
    shadowOffsetY: 0,
    lineDash: [],
    transform: [1, 0, 0, 1, 0, 0],
    clipped: false,
    composite: 'source-over',
  };

  constructor(canvas?: FakeCanvas) {
    this.canvas = canvas;
  }

  private log(name: string, args: unknown[]): void {
    this.calls.push({ name, args });
    if (!paintOps.has(name)) return;
    this.ops.push({
      op: name,
      args,
      fillStyle: this.s.fillStyle,
      strokeStyle: this.s.strokeStyle,
      globalAlpha: this.s.globalAlpha,
      lineWidth: this.s.lineWidth,
      font: this.s.font,
      shadowBlur: this.s.shadowBlur,
      shadowColor: this.s.shadowColor,
      shadowOffsetX: this.s.shadowOffsetX,
      shadowOffsetY: this.s.shadowOffsetY,
      lineDash: [...this.s.lineDash],
      transform: [...this.s.transform] as Matrix,
      clipped: this.s.clipped,
      composite: this.s.composite,
    });
  }

  count(op: string): number {
    return this.ops.filter((o) => o.op === op).length;
  }

  reset(): void {
    this.ops = [];
    this.calls = [];
  }

  get fillStyle(): unknown { return this.s.fillStyle; }
  set fillStyle(v: unknown) { this.s.fillStyle = v; }
  get strokeStyle(): unknown { return this.s.strokeStyle; }
  set strokeStyle(v: unknown) { this.s.strokeStyle = v; }
  get globalAlpha(): number { return this.s.globalAlpha; }
  set globalAlpha(v: number) { if (Number.isFinite(v) && v >= 0 && v <= 1) this.s.globalAlpha = v; }
  get lineWidth(): number { return this.s.lineWidth; }
  set lineWidth(v: number) { if (Number.isFinite(v) && v > 0) this.s.lineWidth = v; }
  get globalCompositeOperation(): string { return this.s.composite; }
  set globalCompositeOperation(v: string) { this.s.composite = v; }
  get font(): string { return this.s.font; }
  set font(v: string) { this.s.font = v; }
  get textAlign(): string { return this.s.textAlign; }
  set textAlign(v: string) { this.s.textAlign = v; }
  get textBaseline(): string { return this.s.textBaseline; }
  set textBaseline(v: string) { this.s.textBaseline = v; }
  get lineJoin(): string { return this.s.lineJoin; }
  set lineJoin(v: string) { this.s.lineJoin = v; }
  get shadowBlur(): number { return this.s.shadowBlur; }
  set shadowBlur(v: number) { this.s.shadowBlur = v; }
  get shadowColor(): string { return this.s.shadowColor; }
  set shadowColor(v: string) { this.s.shadowColor = v; }
  get shadowOffsetX(): number { return this.s.shadowOffsetX; }
  set shadowOffsetX(v: number) { this.s.shadowOffsetX = v; }
  get shadowOffsetY(): number { return this.s.shadowOffsetY; }
  set shadowOffsetY(v: number) { this.s.shadowOffsetY = v; }

  save(): void {
    this.calls.push({ name: 'save', args: [] });
    this.stack.push({ ...this.s, lineDash: [...this.s.lineDash], transform: [...this.s.transform] as Matrix });
  }
  restore(): void {
    this.calls.push({ name: 'restore', args: [] });
    const top = this.stack.pop();
    if (top) this.s = top;
  }
  get depth(): number {
    return this.stack.length;
  }

  getTransform(): { a: number; b: number; c: number; d: number; e: number; f: number } {
    const [a, b, c, d, e, f] = this.s.transform;
    return { a, b, c, d, e, f };
  }
  setTransform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.calls.push({ name: 'setTransform', args: [a, b, c, d, e, f] });
    this.s.transform = [a, b, c, d, e, f];
  }
  resetTransform(): void {
    this.s.transform = [1, 0, 0, 1, 0, 0];
  }
  transform(a: number, b: number, c: number, d: number, e: number, f: number): void {
    this.s.transform = multiply(this.s.transform, [a, b, c, d, e, f]);
  }
  translate(x: number, y: number): void {
    this.calls.push({ name: 'translate', args: [x, y] });
    this.s.transform = multiply(this.s.transform, [1, 0, 0, 1, x, y]);
  }
  scale(x: number, y: number): void {
    this.s.transform = multiply(this.s.transform, [x, 0, 0, y, 0, 0]);
  }
  rotate(a: number): void {
    this.calls.push({ name: 'rotate', args: [a] });
    const c = Math.cos(a);
    const s = Math.sin(a);
    this.s.transform = multiply(this.s.transform, [c, s, -s, c, 0, 0]);
  }

  setLineDash(d: number[]): void {
    this.s.lineDash = [...d];
  }
  getLineDash(): number[] {
    return [...this.s.lineDash];
  }

  createLinearGradient(...args: number[]): FakeGradient {
    return this.gradient('linear', args);
  }
  createRadialGradient(...args: number[]): FakeGradient {
    if (args[2] < 0 || args[5] < 0) throw new RangeError('negative radius');
    return this.gradient('radial', args);
  }
  private gradient(kind: 'linear' | 'radial', args: number[]): FakeGradient {
    if (args.some((v) => !Number.isFinite(v))) throw new TypeError('non-finite gradient coordinate');
    const g: FakeGradient = {
      kind,
      args,
      stops: [],
      addColorStop(offset: number, colour: string) {
        if (!(offset >= 0 && offset <= 1)) throw new RangeError('stop offset out of range');
        g.stops.push([offset, colour]);
      },
    };
    return g;
  }

  measureText(text: string): { width: number } {
    const m = /(\d+(?:\.\d+)?)px/.exec(this.s.font);
    const size = m ? parseFloat(m[1]) : 10;
    return { width: text.length * size * 0.6 };
  }

  clip(...args: unknown[]): void {
    this.calls.push({ name: 'clip', args });
    this.s.clipped = true;
  }

  arc(...args: number[]): void {
    if (args[2] < 0) throw new RangeError('negative radius');
    this.calls.push({ name: 'arc', args });
  }
  ellipse(...args: number[]): void {
    if (args[2] < 0 || args[3] < 0) throw new RangeError('negative radius');
    this.calls.push({ name: 'ellipse', args });
  }
  arcTo(...args: number[]): void {
    if (args[4] < 0) throw new RangeError('negative radius');
    this.calls.push({ name: 'arcTo', args });
  }

  drawImage(...args: unknown[]): void {
    const img = args[0] as { width?: number; height?: number } | undefined;
    if (!img || img.width === 0 || img.height === 0) throw new Error('InvalidStateError: empty image');
    this.log('drawImage', args);
  }
}

// Path building and painting calls that need nothing but a record.
const passthrough = [
  'beginPath', 'closePath', 'moveTo', 'lineTo', 'rect', 'quadraticCurveTo', 'bezierCurveTo',
  'fill', 'stroke', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText',
] as const;
for (const name of passthrough) {
  (FakeCanvasContext.prototype as unknown as Record<string, unknown>)[name] = function (this: FakeCanvasContext, ...args: unknown[]) {
    (this as unknown as { log(n: string, a: unknown[]): void }).log(name, args);
  };
}

export class FakeCanvas {
  width: number;
  height: number;
  private context: FakeCanvasContext;
  constructor(width = 300, height = 150) {
    this.width = width;
    this.height = height;
    this.context = new FakeCanvasContext(this);
  }
  getContext(kind: string): FakeCanvasContext | null {
    return kind === '2d' ? this.context : null;
  }
  get ctx(): FakeCanvasContext {
    return this.context;
  }
}

/** The fake, typed as the real context for the code under test. */
export function asContext(ctx: FakeCanvasContext): CanvasRenderingContext2D {
  return ctx as unknown as CanvasRenderingContext2D;
}

/** The older name, still imported by the page tests; the audio fake has a FakeContext of its own. */
export { FakeCanvasContext as FakeContext };

/**
 * Gives every canvas of the test environment a fake 2D context, the same one on each call as a
 * real canvas does; the map lets a test read what a canvas drew.
 */
export function installFakeCanvasContexts(): Map<HTMLCanvasElement, FakeCanvasContext> {
  const contexts = new Map<HTMLCanvasElement, FakeCanvasContext>();
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement) {
    let c = contexts.get(this);
    if (!c) contexts.set(this, (c = new FakeCanvasContext()));
    return asContext(c);
  } as unknown as HTMLCanvasElement['getContext'];
  return contexts;
}
