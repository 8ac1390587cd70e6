// What composeStage allocates per frame, from V8's sampling heap profiler
// (objects a minor or major collection took count too). A 2D context that
// does nothing keeps the canvas's own costs out; the music font counts as
// loaded, so the staff draws its notes as on the screen.
// Run: bash bench/draw-alloc/run.sh (prints JSON; see there for the target).
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Session } from 'node:inspector/promises';
import type { HeapProfiler } from 'node:inspector';

type Ctx = Record<string, unknown>;

const noop = (): void => {};
const gradient = { addColorStop: noop };
const calls = ['save', 'restore', 'beginPath', 'closePath', 'moveTo', 'lineTo', 'arc', 'arcTo', 'ellipse', 'rect', 'roundRect',
  'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText', 'drawImage', 'setTransform',
  'transform', 'translate', 'scale', 'rotate', 'resetTransform', 'setLineDash', 'quadraticCurveTo', 'bezierCurveTo', 'putImageData'];
const identity = Object.freeze({ a: 1, b: 0, c: 0, d: 1, e: 0, f: 0 });

function idleContext(): Ctx {
  const ctx: Ctx = {
    canvas: null, fillStyle: '#000', strokeStyle: '#000', globalAlpha: 1, lineWidth: 1, font: '10px sans-serif',
    textAlign: 'start', textBaseline: 'alphabetic', shadowBlur: 0, shadowColor: '', shadowOffsetX: 0, shadowOffsetY: 0,
    lineJoin: 'miter', lineCap: 'butt', globalCompositeOperation: 'source-over', imageSmoothingEnabled: true, filter: 'none',
    // The same object each time: what a real context's matrix costs is not ours to count.
    getTransform: () => identity,
    createRadialGradient: () => gradient, createLinearGradient: () => gradient, createPattern: () => ({}),
    measureText: (s: string) => ({ width: s.length * 6, actualBoundingBoxAscent: 8, actualBoundingBoxDescent: 2 }),
    getLineDash: () => [], isPointInPath: () => false,
  };
  for (const m of calls) ctx[m] = noop;
  return ctx;
}

const g = globalThis as Record<string, unknown>;
g.document = {
  createElement: () => {
    const canvas: Record<string, unknown> = { width: 0, height: 0 };
    const ctx = idleContext();
    ctx.canvas = canvas;
    canvas.getContext = () => ctx;
    return canvas;
  },
  fonts: [{ status: 'loaded', family: 'Leland' }],
};

const { readPackage } = await import('../../web/package');
const { buildPlan } = await import('../../web/plan');
const { buildEngraving } = await import('../../web/notation');
const { composeStage } = await import('../../web/draw');
type Params = Parameters<typeof composeStage>[5];

const W = 1280;
const H = 700;
const frames = Number(process.env.FRAMES ?? 3000);
const fps = 66;

async function perFrame(demo: string): Promise<{ demo: string; bytesPerFrame: number; top: Record<string, number> }> {
  const file = join(import.meta.dirname, '..', '..', 'web', 'assets', 'demo', `${demo}.brevpack`);
  const doc = readPackage(new Uint8Array(readFileSync(file))).doc;
  const plan = buildPlan(doc);
  const params: Params = {
    doc,
    plan,
    notation: buildEngraving(doc, null),
    look: {
      view: 'front', labels: 'note', octaves: 'ordinal', names: 'letters', chords: 'standard', chordNotes: 'file',
      hidden: { R: false, L: false }, lanes: true, duplicates: false, staff: true, caption: null, zoom: null,
    },
    compact: false,
    link: false,
  };
  const ctx = idleContext() as unknown as CanvasRenderingContext2D;
  // Six seconds of the piece over and over, from 4 s in.
  let now = 4;
  const step = (): void => {
    now += 1 / fps;
    if (now > 10) now = 4;
    composeStage(ctx, W, H, now, 'standard', params);
  };
  // Long enough for the optimising compiler to settle on what it inlines.
  for (let i = 0; i < 2000; i++) step();
  const session = new Session();
  session.connect();
  await session.post('HeapProfiler.enable');
  // Node's types do not know the two options that count collected objects.
  const sampling = { samplingInterval: 256, includeObjectsCollectedByMajorGC: true, includeObjectsCollectedByMinorGC: true };
  await session.post('HeapProfiler.startSampling', sampling as HeapProfiler.StartSamplingParameterType);
  for (let i = 0; i < frames; i++) step();
  const { profile } = (await session.post('HeapProfiler.stopSampling')) as { profile: { head: SampleNode } };
  session.disconnect();
  let total = 0;
  const byFunction = new Map<string, number>();
  const walk = (n: SampleNode): void => {
    total += n.selfSize;
    if (n.selfSize > 0) {
      const name = `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').slice(-2).join('/')}:${n.callFrame.lineNumber + 1}`;
      byFunction.set(name, (byFunction.get(name) ?? 0) + n.selfSize);
    }
    for (const c of n.children) walk(c);
  };
  walk(profile.head);
  const top = Object.fromEntries(
    [...byFunction].sort((a, b) => b[1] - a[1]).slice(0, 12).map(([k, v]) => [k, Math.round(v / frames)]),
  );
  return { demo, bytesPerFrame: Math.round(total / frames), top };
}

interface SampleNode {
  callFrame: { functionName: string; url: string; lineNumber: number };
  selfSize: number;
  children: SampleNode[];
}

const target = Number(process.env.TARGET_BYTES ?? 8192);
const demos = ['button-accordion-demo', 'piano-accordion-demo', 'ode-to-joy'];
const results = [];
for (const demo of demos) results.push(await perFrame(demo));
console.log(JSON.stringify({ frames, size: `${W}x${H}`, targetBytesPerFrame: target, results }, null, 1));
process.exit(results.every((r) => r.bytesPerFrame <= target) ? 0 : 1);
