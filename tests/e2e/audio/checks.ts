// Sound checks that need the real web view: its FLAC decoder, its audio
// nodes and an offline render. Bundled by bundle.mjs and run by the page
// driver from the audio-*.sh cases; each check returns true or what it saw.
import { PlaybackEngine, Sampler, zones, type SampleLoader, type SampleZone } from '../../../web/audio';
import { steppedClock } from '../../../web/testing/stepped-clock';
import { readPackage } from '../../../web/package';
import { buildPlan, type PlaybackPlan } from '../../../web/plan';

export const RATE = 22050;
const DURATIONS: Record<number, number> = { 60: 8.27, 66: 6.4, 72: 4.52, 78: 3.26, 84: 2.7, 90: 1.13 };

/**
 * The zones as the page serves them when its script names the samples;
 * otherwise the bundled bytes, handed to the loader through fetch.
 */
async function servedZones(): Promise<{ zones: SampleZone[]; source: string }> {
  const main = document.querySelector('script[type=module]')?.getAttribute('src');
  const text = main ? await (await fetch(main)).text() : '';
  const names = new Map<number, string>();
  for (const m of text.matchAll(/accordion-(\d+)-[\w-]{8}\.flac/g)) names.set(Number(m[1]), m[0]);
  if (zones.every((z) => names.has(z.root))) {
    return { zones: zones.map((z) => ({ ...z, url: new URL(`./assets/${names.get(z.root)}`, location.href).href })), source: 'assets' };
  }
  const realFetch = window.fetch.bind(window);
  window.fetch = (async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    if (!url.startsWith('data:')) return realFetch(input, init);
    const bytes = Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (c) => c.charCodeAt(0));
    return new Response(bytes, { status: 200 });
  }) as typeof fetch;
  return { zones: [...zones], source: 'bundle' };
}

export async function samples(): Promise<true | object> {
  const { zones: list, source } = await servedZones();
  const ctx = new OfflineAudioContext(1, RATE, RATE);
  const sampler = await Sampler.load(ctx, list);
  const seen = sampler.zones.map((z) => ({
    root: z.root,
    channels: z.buffer?.numberOfChannels,
    rate: z.buffer?.sampleRate,
    seconds: z.buffer?.duration,
    loopInside: z.buffer ? z.loopEnd < z.buffer.duration : false,
  }));
  const ok = seen.length === 6 && seen.every((s) =>
    s.channels === 1 && s.rate === RATE && Math.abs((s.seconds ?? 0) - DURATIONS[s.root]) <= 0.005 && s.loopInside);
  return ok || { source, seen };
}

async function demoPlan(name: string): Promise<PlaybackPlan> {
  const response = await fetch(`./demo/${name}.brevpack`);
  if (!response.ok) throw new Error(`demo ${name}: ${response.status}`);
  return buildPlan(readPackage(new Uint8Array(await response.arrayBuffer())).doc);
}

export interface Piece {
  presses: PlaybackPlan['presses'];
  curve: PlaybackPlan['curve'];
  duration: number;
  beats?: PlaybackPlan['beats'];
}

/**
 * Renders a piece through the engine on an offline context, passing the
 * scheduler every 25 ms of audio time as the page's timer would. With `tap`
 * the voices are taken before the compressor, whose look-ahead delays
 * everything by a fixed few milliseconds.
 */
export async function render(piece: Piece, rate: number, sampler: SampleLoader, seconds: number,
  options: { tap?: boolean; setup?: (e: PlaybackEngine) => void } = {}) {
  const ctx = new OfflineAudioContext(1, Math.ceil(seconds * RATE), RATE);
  const { clock, step } = steppedClock();
  const engine = new PlaybackEngine(ctx as unknown as AudioContext, clock, sampler);
  if (options.tap) {
    engine.output.disconnect();
    engine.expression.disconnect();
    engine.expression.connect(ctx.destination);
  }
  const loaded = await engine.ready;
  engine.load(piece.presses, piece.curve, piece.duration, piece.beats);
  engine.setRate(rate);
  options.setup?.(engine);
  await engine.play();
  for (let t = 0.025; t < seconds - 0.01; t += 0.025) {
    void ctx.suspend(t).then(() => {
      step();
      void ctx.resume();
    });
  }
  const buffer = await ctx.startRendering();
  return { data: buffer.getChannelData(0), loaded };
}

/**
 * Where a press's own sound begins in a render, near where it should. The
 * same press rendered alone at a known time is the template; the lag within
 * ±10 ms at which the template, together with the release of the press
 * before (rendered alone in its own place), best explains the render gives
 * the onset. Envelope peaks are too blunt here: the recordings swell in over
 * tens of milliseconds, and each press overlaps the release before it, often
 * at a related pitch.
 */
function onsetNear(data: Float32Array, expected: number, alone: Float32Array, aloneAt: number,
  before: Float32Array | null): number {
  const pre = Math.round(0.01 * RATE);
  const len = Math.round(0.1 * RATE);
  const t0 = Math.round(aloneAt * RATE) - pre;
  const u = alone.subarray(t0, t0 + len);
  let uu = 0;
  for (let k = 0; k < len; k++) uu += u[k] * u[k];
  const centre = Math.round(expected * RATE) - pre;
  const reach = Math.round(0.01 * RATE);
  let best = Infinity;
  let lag = 0;
  for (let d = -reach; d <= reach; d++) {
    const at = centre + d;
    if (at < 0 || at + len > data.length) continue;
    let um = 0, mm = 0, uv = 0, vv = 0, vm = 0;
    for (let k = 0; k < len; k++) {
      const m = data[at + k];
      const v = before ? before[at + k] ?? 0 : 0;
      um += u[k] * m;
      mm += m * m;
      uv += u[k] * v;
      vv += v * v;
      vm += v * m;
    }
    // least squares of the window on the template and the release before it
    const det = uu * vv - uv * uv;
    const explained = det > 1e-12 * uu * vv && vv > 0
      ? (vv * um * um - 2 * uv * um * vm + uu * vm * vm) / det
      : (um * um) / uu;
    const residual = mm - explained;
    if (um > 0 && residual < best) {
      best = residual;
      lag = d;
    }
  }
  return expected + lag / RATE;
}

let sharedSampler: Promise<Sampler> | null = null;
export const demoSampler: SampleLoader = () => {
  sharedSampler ??= servedZones().then(({ zones: list }) => Sampler.load(new OfflineAudioContext(1, RATE, RATE), list));
  return sharedSampler;
};

/**
 * Onset errors of the left hand of the button-accordion demo (right hand
 * muted), in ms: where each press is heard against its plan time.
 */
async function onsetErrors(rate: number): Promise<{ loaded: boolean; errors: number[] }> {
  const plan = await demoPlan('button-accordion-demo');
  const seconds = 0.05 + plan.duration / rate + 0.5;
  const { data, loaded } = await render(plan, rate, demoSampler, seconds, { tap: true, setup: (e) => e.setMuted('R', true) });
  const errors: number[] = [];
  const period = 0.025 * rate; // score seconds between scheduler passes
  const left = plan.presses.filter((p) => p.hand === 'L');
  // Each press alone, early in a render but at the same phase of the
  // scheduler passes and under the same loudness curve; `placed` puts it back
  // where the full render has it.
  const alone = async (press: (typeof left)[number]) => {
    const shift = Math.max(0, Math.floor((press.start - 0.2) / period)) * period;
    const single = { ...press, start: press.start - shift, end: press.end - shift };
    const curve = plan.curve.map((c) => ({ ...c, time: c.time - shift }));
    const at = 0.05 + single.start / rate;
    const { data: own } = await render({ presses: [single], curve, duration: single.end + 1 }, rate, demoSampler, at + 0.8, { tap: true });
    const offset = Math.round((shift / rate) * RATE);
    const placed = new Float32Array(data.length);
    placed.set(own.subarray(0, Math.min(own.length, placed.length - offset)), offset);
    return { own, at, placed };
  };
  let previous: Float32Array | null = null;
  for (const press of left) {
    const mine = await alone(press);
    const t = 0.05 + press.start / rate;
    errors.push((onsetNear(data, t, mine.own, mine.at, previous) - t) * 1000);
    previous = mine.placed;
  }
  return { loaded, errors };
}

/** Every left-hand onset of a demo within ±3 ms of its plan time. */
export async function onsets(rate: number): Promise<true | object> {
  const { loaded, errors } = await onsetErrors(rate);
  const worst = Math.max(...errors.map(Math.abs));
  return (loaded && errors.length > 10 && worst <= 3) || { loaded, rate, onsets: errors.length, worstMs: worst, errors: errors.map((e) => Math.round(e * 100) / 100) };
}

/** Figures for the closing note: mean and worst onset error at both rates. */
export async function onsetFigures(): Promise<object> {
  const out: Record<string, object> = {};
  for (const rate of [1, 0.5]) {
    const { errors } = await onsetErrors(rate);
    out[`rate ${rate}`] = { onsets: errors.length, meanMs: errors.reduce((a, b) => a + b, 0) / errors.length, worstAbsMs: Math.max(...errors.map(Math.abs)) };
  }
  return out;
}

/** With every sample fetch failing, the engine still sounds, synthesised. */
export async function fallback(): Promise<true | object> {
  const plan = await demoPlan('button-accordion-demo');
  const missing = zones.map((z) => ({ ...z, url: new URL(`./assets/missing-accordion-${z.root}.flac`, location.href).href }));
  const failing: SampleLoader = (ctx) => Sampler.load(ctx, missing);
  const { data, loaded } = await render(plan, 1, failing, 3);
  let energy = 0;
  for (let i = Math.round(0.1 * RATE); i < data.length; i++) energy += data[i] * data[i];
  const rms = Math.sqrt(energy / data.length);
  const ok = loaded === false && rms > 0.005;
  return ok || { loaded, rms };
}
