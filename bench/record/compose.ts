// Composing video frames alone, as the recording worker does, on a Full HD canvas that is
// read back: the busiest demo's frames of the 30-a-second grid, with caption, lanes and staff.
// Run by compose.sh.
import { readPackage } from '../../web/package';
import { buildPlan, leftModeAtTime } from '../../web/plan';
import { buildEngraving } from '../../web/notation';
import { composeStage } from '../../web/draw/stage';
import { loadMusicFont, musicFontReady } from '../../web/draw/glyphs';
import type { StageLook } from '../../web/draw/stage';

const look: StageLook = {
  view: 'front', labels: 'note', octaves: 'ordinal', names: 'letters', chords: 'standard', chordNotes: 'file',
  hidden: { R: false, L: false }, lanes: true, duplicates: false, staff: true, caption: { title: 'A title', site: 'example.org' }, zoom: null,
};

const mean = (v: number[]) => Math.round((v.reduce((a, b) => a + b, 0) / v.length) * 1000) / 1000;

export async function profile(bytes: ArrayBuffer, frames: number, fontUrl?: string) {
  const doc = readPackage(new Uint8Array(bytes)).doc;
  const plan = buildPlan(doc);
  await loadMusicFont(fontUrl);
  const notation = buildEngraving(doc, null);
  const canvas = new OffscreenCanvas(1920, 1080);
  const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
  const params = { doc, plan, notation, look, compact: false, link: true };
  const defaultLeft = doc.instrument.leftHand?.modes?.[0]?.id ?? '';
  const compose: number[] = [];
  const picture: number[] = [];
  const first = Math.min(...plan.presses.map((p) => p.start));
  for (let k = 0; k < frames; k++) {
    const now = first + k / 30;
    const a = performance.now();
    ctx.setTransform(2, 0, 0, 2, 0, 0);
    composeStage(ctx as unknown as CanvasRenderingContext2D, 960, 540, now, leftModeAtTime(plan, now, defaultLeft), params);
    const b = performance.now();
    new VideoFrame(canvas, { timestamp: k * 33333 }).close();
    picture.push(performance.now() - b);
    if (k > 0) compose.push(b - a);
  }
  return { fontReady: musicFontReady(), frames, composeMs: mean(compose), pictureMs: mean(picture) };
}
