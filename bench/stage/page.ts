// Stage frame figures in the real web view. Bundled and run by run.sh through
// the page driver. Two parts:
//  1. the App itself plays a demo for the given seconds (pressing play again
//     when the piece ends) while a frame callback records the intervals;
//  2. composeStage alone, as the stage calls it, on canvases of the App's stage
//     size and of a full 1920 x 1080 screen, at a clock that runs like playing;
//  3. for comparison, the frame intervals of the same canvases filled flat
//     every frame: what this display costs for a canvas repainted whole.
import { readPackage } from '../../web/package';
import { buildPlan } from '../../web/plan';
import { buildEngraving } from '../../web/notation';
import { composeStage } from '../../web/draw/stage';
import { loadMusicFont } from '../../web/draw/glyphs';
import type { StageLook } from '../../web/draw/stage';
import { $, openDemo, playButton, until, wait } from '../lib/page';


function summary(values: number[]) {
  const v = [...values].sort((a, b) => a - b);
  const at = (q: number) => (v.length ? v[Math.min(v.length - 1, Math.floor(q * v.length))] : NaN);
  const round = (x: number) => Math.round(x * 100) / 100;
  return {
    n: v.length,
    median: round(at(0.5)),
    p95: round(at(0.95)),
    p99: round(at(0.99)),
    max: round(v[v.length - 1] ?? NaN),
    over25: v.filter((x) => x > 25).length,
  };
}

/** Intervals between animation frames for the given seconds, running `each` in every frame. */
function frames(seconds: number, each?: (t: number) => void): Promise<number[]> {
  return new Promise((resolve) => {
    const intervals: number[] = [];
    let last = -1;
    let start = -1;
    const step = (t: number) => {
      if (start < 0) start = t;
      if (last >= 0) intervals.push(t - last);
      last = t;
      each?.(t);
      if (t - start < seconds * 1000) requestAnimationFrame(step);
      else resolve(intervals);
    };
    requestAnimationFrame(step);
  });
}

async function appPlaying(demo: string, seconds: number) {
  await openDemo(demo);
  const { play, isPlaying } = playButton();
  play.click();
  await until(isPlaying, 3000);
  let restarts = 0;
  const stage = $('.stage')!.getBoundingClientRect();
  const intervals = await frames(seconds, () => {
    // At the end the piece stops; play again from the start, as a user would.
    if (!isPlaying() && document.querySelector('[data-action="play"]')) {
      restarts++;
      play.click();
    }
  });
  const position = Number($<HTMLInputElement>('.seek')!.value);
  return { intervals, restarts, position, stage: { w: Math.round(stage.width), h: Math.round(stage.height) }, stop: () => isPlaying() && play.click() };
}

const look: StageLook = {
  view: 'front', labels: 'note', octaves: 'ordinal', names: 'letters', chords: 'standard', chordNotes: 'file',
  hidden: { R: false, L: false }, lanes: true, duplicates: false, staff: true, caption: null, zoom: null,
};

async function composeOnly(demo: string, W: number, H: number, seconds: number) {
  const response = await fetch(`./demo/${demo}.brevpack`);
  const doc = readPackage(new Uint8Array(await response.arrayBuffer())).doc;
  const plan = buildPlan(doc);
  const leftMode = doc.instrument.leftHand.modes[0]?.id ?? '';
  // As on the screen: the staff strip with its engraving and font.
  await loadMusicFont();
  const notation = buildEngraving(doc, null);
  const dpr = window.devicePixelRatio || 1;
  const canvas = document.createElement('canvas');
  canvas.width = Math.round(W * dpr);
  canvas.height = Math.round(H * dpr);
  canvas.style.cssText = `position:fixed;left:0;top:0;width:${W}px;height:${H}px;z-index:10000`;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d')!;
  const times: number[] = [];
  const t0 = performance.now();
  const intervals = await frames(seconds, () => {
    const now = (((performance.now() - t0) / 1000) % plan.duration);
    const a = performance.now();
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    composeStage(ctx, W, H, now, leftMode, { doc, plan, notation, look, compact: false, link: false });
    times.push(performance.now() - a);
  });
  canvas.remove();
  // The first frame builds the cached pictures; it is reported on its own.
  return { size: `${W}x${H}`, dpr, first: Math.round(times[0] * 100) / 100, compose: summary(times.slice(1)), intervals: summary(intervals) };
}

/**
 * The display's floor for a canvas repainted every frame: one flat fill a frame, of the
 * whole canvas or of a band `band` pixels high (the frame cost follows the area painted).
 */
async function repaintFloor(W: number, H: number, seconds: number, band = H) {
  const canvas = document.createElement('canvas');
  canvas.width = W;
  canvas.height = H;
  canvas.style.cssText = `position:fixed;left:0;top:0;width:${W}px;height:${H}px;z-index:10000`;
  document.body.appendChild(canvas);
  const ctx = canvas.getContext('2d')!;
  let i = 0;
  const intervals = await frames(seconds, () => {
    ctx.fillStyle = i++ % 2 ? '#1a1412' : '#0d0b0a';
    ctx.fillRect(0, 0, W, band);
  });
  canvas.remove();
  return { size: `${W}x${H}`, painted: `${W}x${band}`, intervals: summary(intervals) };
}

export async function run({ demo = 'ode-to-joy', seconds = 20, hold = 4 }: { demo?: string; seconds?: number; hold?: number } = {}) {
  // The floor of this display: frames of the page with nothing to draw.
  await until(() => $('select.chip.demo'));
  const idle = summary(await frames(3));
  const app = await appPlaying(demo, seconds);
  // Still playing: run.sh reads the memory of the processes now.
  await wait(hold * 1000);
  app.stop();
  await wait(300);
  const stageSize = await composeOnly(demo, app.stage.w, app.stage.h, seconds);
  const fullHd = await composeOnly(demo, 1920, 1080, seconds);
  const floor = [
    await repaintFloor(app.stage.w, app.stage.h, 3),
    await repaintFloor(app.stage.w, app.stage.h, 3, Math.round(app.stage.h / 2)),
    await repaintFloor(1920, 1080, 3),
  ];
  return {
    demo,
    window: { w: innerWidth, h: innerHeight },
    idle,
    app: { stage: app.stage, restarts: app.restarts, intervals: summary(app.intervals) },
    composeStage: [stageSize, fullHd],
    repaintFloor: floor,
  };
}
