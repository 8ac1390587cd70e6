// Frame cost of the instrument and the lanes in the real web view, at the
// busiest moment of a demo. Bundled and run by run.sh through the page driver.
import { readPackage } from '../../web/package';
import { buildPlan, buttonStates, leftModeAtTime } from '../../web/plan';
import type { HighlightEntry, HighlightState, PlaybackPlan } from '../../web/plan';
import type { Instrument } from '../../web/package';
import { InstrumentRenderer } from '../../web/draw/instrument';
import { LanesRenderer } from '../../web/draw/lanes';
import { layoutInstrument } from '../../web/draw/geometry';
import type { Rect } from '../../web/draw/canvas';

// As the stage: 3 s of lanes, 1 s of highlights ahead, a 16 px margin, and
// the instrument moved in by 110 px when the cases would touch the lanes.
const laneWindow = 3;
const highlightWindow = 1;
const W = 1920;
const H = 1080;

interface Moment {
  t: number;
  activeR: number;
  activeL: number;
  entries: number;
  bars: number;
}

/** The moment with the most lit buttons while both hands sound. */
function busiest(plan: PlaybackPlan, defaultLeft: string, rightMode: string): Moment {
  let best: Moment = { t: 0, activeR: 0, activeL: 0, entries: 0, bars: 0 };
  for (let t = 0; t < plan.duration; t += 0.02) {
    const s = buttonStates(plan, t, highlightWindow, { R: false, L: false }, { R: rightMode, L: leftModeAtTime(plan, t, defaultLeft) });
    const count = (m: Map<string, object>) => [...m.values()].filter((e) => 'active' in e).length;
    const m = { t, activeR: count(s.R), activeL: count(s.L), entries: s.R.size + s.L.size, bars: 0 };
    if (m.activeR === 0 || m.activeL === 0) continue;
    if (m.activeR + m.activeL > best.activeR + best.activeL || (m.activeR + m.activeL === best.activeR + best.activeL && m.entries > best.entries)) best = m;
  }
  best.bars = plan.presses.filter((p) => p.end > best.t && p.start <= best.t + laneWindow).length;
  return best;
}

function stageRects(instrument: Instrument): { full: Rect; area: Rect } {
  const full = { x: 16, y: 16, w: W - 32, h: H - 32 };
  const l = layoutInstrument(instrument.rightHand, instrument.leftHand, full, 'front');
  const left = Math.min(l.trebleCase.x, l.bassCase.x);
  const area = left - full.x < 110 ? { x: full.x + 110, y: full.y, w: full.w - 220, h: full.h } : full;
  return { full, area };
}

/**
 * The demo's states with a three-note chord lit on the treble side with its
 * duplicates, and two bass buttons with their chords on the bass side: eight
 * sounding buttons, the rest coming or duplicate.
 */
function denseStates(instrument: Instrument, base: HighlightState): HighlightState {
  const s: HighlightState = { R: new Map(base.R), L: new Map(base.L) };
  const on = (finger: number): HighlightEntry => ({ active: true, finger, fingerHidden: false });
  const right = instrument.rightHand.buttons;
  const left = instrument.leftHand.buttons;
  // Treble: three sounding, then coming ones and duplicates around them.
  right.slice(40, 43).forEach((b, i) => s.R.set(b.id, on(i + 2)));
  right.slice(60, 70).forEach((b, i) => s.R.set(b.id, i % 2 ? { duplicate: true, finger: 3 } : { upcoming: i / 10, finger: 1 + (i % 5), fingerHidden: false }));
  // Bass: five sounding, a few coming.
  left.slice(20, 25).forEach((b, i) => s.L.set(b.id, on(2 + (i % 3))));
  left.slice(45, 50).forEach((b, i) => s.L.set(b.id, { upcoming: 0.2 * i, finger: 3, fingerHidden: false }));
  return s;
}

const percentile = (sorted: number[], p: number): number => sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];

/**
 * Times `frames` frames of one part: each a frame's worth of movement, back
 * and forth around the moment, on a cleared canvas, flushed before and after.
 */
function measure(frames: number, moment: number, clear: () => void, draw: (now: number) => void, flush: () => void): object {
  const times: number[] = [];
  let total = 0;
  for (let i = 0; i < frames; i++) {
    const now = moment + ((i % 10) - 5) / 600;
    clear();
    flush();
    const t0 = performance.now();
    draw(now);
    flush();
    const dt = performance.now() - t0;
    times.push(dt);
    total += dt;
  }
  const sorted = times.sort((a, b) => a - b);
  return {
    median: +percentile(sorted, 0.5).toFixed(2),
    p95: +percentile(sorted, 0.95).toFixed(2),
    mean: +(total / frames).toFixed(2),
    max: +sorted[sorted.length - 1].toFixed(2),
  };
}

export async function run(options: { demo?: string; frames?: number; scales?: number[]; labels?: string; view?: string } = {}): Promise<object> {
  const demo = options.demo ?? 'button-accordion-demo';
  const frames = options.frames ?? 600;
  const response = await fetch(`./demo/${demo}.brevpack`);
  if (!response.ok) throw new Error(`demo ${demo}: ${response.status}`);
  const doc = readPackage(new Uint8Array(await response.arrayBuffer())).doc;
  if (!doc) throw new Error(`demo ${demo} did not read`);
  const plan = buildPlan(doc);
  const instrument = doc.instrument;
  const defaultLeft = instrument.leftHand.modes[0]?.id ?? '';
  const rightMode = instrument.rightHand.modes[0]?.id ?? '';
  const moment = busiest(plan, defaultLeft, rightMode);
  const { full, area } = stageRects(instrument);
  const look = { view: options.view ?? 'front', labels: options.labels ?? 'note' };
  const results: object[] = [];

  for (const scale of options.scales ?? [1, 2]) {
    const canvas = document.createElement('canvas');
    canvas.width = W * scale;
    canvas.height = H * scale;
    const ctx = canvas.getContext('2d')!;
    const instrumentRenderer = new InstrumentRenderer();
    const lanes = new LanesRenderer();
    const lanesOf = (now: number, backdrop = true) =>
      lanes.draw(ctx, instrument, plan.presses, now, area, full, {
        ...look, hidden: { R: false, L: false }, window: laneWindow, maxPress: plan.maxPress,
        leftModeAt: (t) => leftModeAtTime(plan, t, defaultLeft), backdrop,
      });
    const statesAt = (now: number) =>
      buttonStates(plan, now, highlightWindow, { R: false, L: false }, { R: rightMode, L: leftModeAtTime(plan, now, defaultLeft) });
    const instrumentOf = (now: number, states: HighlightState) =>
      instrumentRenderer.draw(ctx, instrument, states, area, { ...look, leftMode: leftModeAtTime(plan, now, defaultLeft) });
    const dense = denseStates(instrument, statesAt(moment.t));
    const parts: Record<string, (now: number) => void> = {
      // What the stage draws of these two each frame.
      frame: (now) => {
        lanesOf(now);
        instrumentOf(now, statesAt(now));
      },
      // The cached pictures alone.
      layers: (now) => instrumentOf(now, { R: new Map(), L: new Map() }),
      lanes: lanesOf,
      // Many more lit buttons than the demo has: chords in both hands and their duplicates.
      dense: (now) => {
        lanesOf(now);
        instrumentOf(now, dense);
      },
      // The frame when the stage keeps the lanes' backdrop (tint and edge
      // lines) in its background picture: the backdrop is then in place
      // before the frame starts, as the background is.
      frameBackdropKept: (now) => {
        lanesOf(now, false);
        instrumentOf(now, statesAt(now));
      },
    };
    const clear = (part = '') => {
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = '#121110';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      if (part === 'frameBackdropKept') lanes.drawBackdrop(ctx, instrument, area, full, { ...look, hidden: { R: false, L: false } });
    };
    // Reading one pixel back waits for the drawing to be done, so the time
    // covers the painting and not only the recording of the calls.
    const flush = () => ctx.getImageData(0, 0, 1, 1);
    // The first frame builds the layers; a frame of the app never does.
    clear();
    parts.frame(moment.t);
    flush();
    const figures: Record<string, object> = {};
    for (const [name, draw] of Object.entries(parts)) figures[name] = measure(frames, moment.t, () => clear(name), draw, flush);
    results.push({ scale, ...figures, builds: instrumentRenderer.boardLayer.builds + instrumentRenderer.bodyLayer.builds });
  }
  return { demo, frames, ...look, moment, size: `${W}x${H}`, results };
}
