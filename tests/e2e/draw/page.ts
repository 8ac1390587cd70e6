// Instrument drawing in the real web view: snapshots compared with committed
// references, pixel probes, the layer cache on real canvases. Bundled with
// tests/e2e/audio/bundle.mjs and run by the page driver from the draw-*.sh
// cases and from bench/draw/run.sh.
import type { HandBoard, Instrument } from '../../../web/package';
import type { HighlightEntry, HighlightState } from '../../../web/plan';
import { makeBuiltin } from '../../../web/instrument';
import type { BuiltinId } from '../../../web/instrument';
import { InstrumentRenderer } from '../../../web/draw/instrument';
import { drawBoardPicture } from '../../../web/draw/buttons';
import { LanesRenderer } from '../../../web/draw/lanes';
import { boardFlip, keyRect, layoutBoard, layoutInstrument } from '../../../web/draw/geometry';
import type { Rect } from '../../../web/draw/canvas';
import { InstrumentPalette } from '../../../web/draw/palette';
import {
  StageBackground, composeStage, drawCaptionBand, drawStageBackground, drawWatermark, stageLayout, zoomedArea,
} from '../../../web/draw/stage';
import type { StageLook, StageParams, StageRenderers } from '../../../web/draw/stage';
import { drawStaff } from '../../../web/draw/staff';
import { loadMusicFont } from '../../../web/draw/glyphs';
import { readPackage } from '../../../web/package';
import { buildPlan, buttonStates as statesAt, leftModeAtTime } from '../../../web/plan';
import { buildEngraving } from '../../../web/notation';

type StateList = [hand: 'R' | 'L', id: string, entry: HighlightEntry][];

export interface Shot {
  name: string;
  instrument: BuiltinId;
  view: 'front' | 'player';
  labels: 'none' | 'note' | 'finger';
  leftMode: string;
  states: StateList;
  /** CSS size of the picture. */
  w: number;
  h: number;
  scale?: number;
  /** With the lanes: presses [hand, button, finger, start, end] around the time 10 s. */
  lanes?: [hand: 'R' | 'L', id: string, finger: number | null, start: number, end: number][];
  /** A zoom: this button in the middle of the picture, at this many CSS pixels per board unit. */
  focus?: { hand: 'R' | 'L'; id: string; unit: number };
}

const background = '#121110';

const on = (finger: number | null, fingerHidden = false): HighlightEntry => ({ active: true, finger, fingerHidden });
const ahead = (upcoming: number, finger: number | null): HighlightEntry => ({ upcoming, finger, fingerHidden: false });
const twin = (finger: number | null): HighlightEntry => ({ duplicate: true, finger });

// A chord on the treble rows, one press without a finger, one with a hidden
// finger, two coming presses and a duplicate; on the bass side a bass, its
// chord, a coming bass and a duplicate.
const buttonStates: StateList = [
  ['R', 'R-r1-c8', on(2)],
  ['R', 'R-r2-c9', on(3)],
  ['R', 'R-r3-c10', on(4, true)],
  ['R', 'R-r1-c12', on(null)],
  ['R', 'R-r1-c13', ahead(0.2, 1)],
  ['R', 'R-r2-c14', ahead(0.9, 5)],
  ['R', 'R-r4-c8', twin(2)],
  ['L', 'L-r2-c7', on(3)],
  ['L', 'L-r3-c7', on(2)],
  ['L', 'L-r2-c8', ahead(0.6, 3)],
  ['L', 'L-r1-c4', twin(3)],
];

// A lit white key between unlit black keys, a lit black key, a lit key
// without finger, a coming white key and a coming black key.
const pianoStates: StateList = [
  ['R', 'R-k62', on(2)],
  ['R', 'R-k66', on(4)],
  ['R', 'R-k69', on(null)],
  ['R', 'R-k71', ahead(0.3, 5)],
  ['R', 'R-k75', ahead(1, 3)],
  ['L', 'L-r2-c7', on(3)],
  ['L', 'L-r4-c7', on(2)],
  ['L', 'L-r2-c5', ahead(0.5, 4)],
];

const statesFor = (id: BuiltinId): StateList => (id === 'piano-accordion' ? pianoStates : buttonStates);

function shotList(): Shot[] {
  const list: Shot[] = [];
  const short: Record<BuiltinId, string> = {
    'button-accordion-b': 'button-b',
    'button-accordion-c': 'button-c',
    'piano-accordion': 'piano',
  };
  // Each instrument in both views; the two label styles take turns, and the
  // free-bass mode in the player view shows the silent buttons faded.
  const labelsOf: Record<BuiltinId, ['note' | 'finger', 'note' | 'finger']> = {
    'button-accordion-b': ['note', 'finger'],
    'button-accordion-c': ['finger', 'note'],
    'piano-accordion': ['note', 'finger'],
  };
  for (const id of Object.keys(short) as BuiltinId[]) {
    (['front', 'player'] as const).forEach((view, i) => {
      const labels = labelsOf[id][i];
      const leftMode = view === 'player' ? 'selective' : 'ready';
      list.push({ name: `draw-${short[id]}-${view}-${labels}`, instrument: id, view, labels, leftMode, states: statesFor(id), w: 400, h: 250 });
    });
  }
  // Zoomed parts, where names, badges and rings are large enough to read.
  list.push({
    name: 'draw-zoom-treble-note', instrument: 'button-accordion-b', view: 'front', labels: 'note', leftMode: 'ready',
    states: buttonStates, w: 360, h: 240, focus: { hand: 'R', id: 'R-r2-c10', unit: 44 },
  });
  list.push({
    name: 'draw-zoom-keys-finger', instrument: 'piano-accordion', view: 'front', labels: 'finger', leftMode: 'ready',
    states: pianoStates, w: 300, h: 240, focus: { hand: 'R', id: 'R-k66', unit: 26 },
  });
  list.push({
    name: 'draw-zoom-bass-note', instrument: 'button-accordion-b', view: 'player', labels: 'note', leftMode: 'ready',
    states: buttonStates, w: 240, h: 160, scale: 2, focus: { hand: 'L', id: 'L-r3-c7', unit: 30 },
  });
  // The notes ahead: sounding bars from the board, coming ones further out,
  // one longer than the lanes' three seconds, names on the bars long enough.
  const lanes: Shot['lanes'] = [
    ['R', 'R-r1-c8', 2, 9.5, 10.6], ['R', 'R-r2-c9', 3, 9.8, 11], ['R', 'R-r1-c12', null, 10.7, 11.2],
    ['R', 'R-r1-c13', 1, 11.3, 11.5], ['R', 'R-r2-c14', 5, 11.6, 14.5], ['L', 'L-r2-c7', 3, 9.9, 10.4],
    ['L', 'L-r3-c7', 2, 10.4, 10.9], ['L', 'L-r2-c8', 3, 10.9, 12.4], ['L', 'L-r4-c7', 2, 12.5, 12.7],
  ];
  list.push({
    name: 'draw-lanes-front-note', instrument: 'button-accordion-b', view: 'front', labels: 'note', leftMode: 'ready',
    states: buttonStates, w: 480, h: 200, lanes,
  });
  list.push({
    name: 'draw-lanes-player-finger', instrument: 'button-accordion-b', view: 'player', labels: 'finger', leftMode: 'ready',
    states: buttonStates, w: 480, h: 200, lanes,
  });
  return list;
}

function toState(list: StateList): HighlightState {
  const s: HighlightState = { R: new Map(), L: new Map() };
  for (const [hand, id, e] of list) s[hand].set(id, e);
  return s;
}

function canvasOf(w: number, h: number, scale: number): [HTMLCanvasElement, CanvasRenderingContext2D] {
  const c = document.createElement('canvas');
  c.width = Math.round(w * scale);
  c.height = Math.round(h * scale);
  const ctx = c.getContext('2d')!;
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  ctx.fillStyle = background;
  ctx.fillRect(0, 0, w, h);
  return [c, ctx];
}

/** The area that puts a button in the middle of the picture at the given unit. */
function zoomArea(instrument: Instrument, shot: Shot): Rect {
  const focus = shot.focus!;
  const probe = (size: number) => layoutInstrument(instrument.rightHand, instrument.leftHand, { x: 0, y: 0, w: size, h: size }, shot.view);
  const size = (10000 * focus.unit) / probe(10000).unit;
  const layout = probe(size);
  const board = focus.hand === 'R' ? instrument.rightHand : instrument.leftHand;
  const bl = layoutBoard(board, focus.hand === 'R' ? layout.right : layout.left, boardFlip(focus.hand, shot.view));
  const { cx, cy } = bl.project(board.buttons.find((b) => b.id === focus.id)!);
  return { x: shot.w / 2 - cx, y: shot.h / 2 - cy, w: size, h: size };
}

function render(shot: Shot, renderer = new InstrumentRenderer()): HTMLCanvasElement {
  const scale = shot.scale ?? 1;
  const [c, ctx] = canvasOf(shot.w, shot.h, scale);
  const instrument = makeBuiltin(shot.instrument)!;
  const whole = { x: 0, y: 0, w: shot.w, h: shot.h };
  const options = { view: shot.view, labels: shot.labels, leftMode: shot.leftMode, ...(shot.focus ? { clip: whole } : {}) };
  if (shot.lanes) {
    const presses = shot.lanes.map(([hand, button, finger, start, end]) => ({ hand, button, finger, fingerHidden: false, start, end }));
    const area = { x: 110, y: 0, w: shot.w - 220, h: shot.h };
    new LanesRenderer().draw(ctx, instrument, presses, 10, area, whole, {
      ...options, hidden: { R: false, L: false }, window: 3, maxPress: 3, leftModeAt: () => shot.leftMode,
    });
    renderer.draw(ctx, instrument, toState(shot.states), area, options);
    return c;
  }
  renderer.draw(ctx, instrument, toState(shot.states), shot.focus ? zoomArea(instrument, shot) : whole, options);
  return c;
}

function decodeDataUrl(url: string): Blob {
  const bytes = Uint8Array.from(atob(url.slice(url.indexOf(',') + 1)), (ch) => ch.charCodeAt(0));
  return new Blob([bytes], { type: 'image/png' });
}

async function pixelsOfPng(url: string): Promise<ImageData> {
  const bitmap = await createImageBitmap(decodeDataUrl(url));
  const c = document.createElement('canvas');
  c.width = bitmap.width;
  c.height = bitmap.height;
  const ctx = c.getContext('2d')!;
  ctx.drawImage(bitmap, 0, 0);
  return ctx.getImageData(0, 0, c.width, c.height);
}

/** Share of pixels off by more than `far` in some channel, and the mean channel difference. */
export function difference(a: ImageData, b: ImageData, far = 40): { far: number; mean: number } {
  if (a.width !== b.width || a.height !== b.height) return { far: 1, mean: 255 };
  let count = 0;
  let sum = 0;
  for (let i = 0; i < a.data.length; i += 4) {
    let worst = 0;
    for (let k = 0; k < 3; k++) {
      const d = Math.abs(a.data[i + k] - b.data[i + k]);
      sum += d;
      if (d > worst) worst = d;
    }
    if (worst > far) count++;
  }
  const n = a.data.length / 4;
  return { far: count / n, mean: sum / (3 * n) };
}

// Small enough to catch a missing button, ring, badge or label; large enough
// for anti-aliasing and font hinting that differ between builds of the engine.
const tolerance = { far: 0.001, mean: 0.75 };

/**
 * Each shot compared with its reference (a PNG data URL by name). Returns
 * true when all match; else per shot the difference, and the picture made
 * (as a data URL) for the shots that differ or have no reference.
 */
export async function snapshots(refs: Record<string, string>, only?: string, report = false): Promise<true | object> {
  const failures: object[] = [];
  const seen: object[] = [];
  for (const shot of shotList()) {
    if (only && !shot.name.includes(only)) continue;
    const c = render(shot);
    const ref = refs[shot.name];
    if (!ref) {
      failures.push({ name: shot.name, missing: true, png: c.toDataURL('image/png') });
      continue;
    }
    const mine = c.getContext('2d')!.getImageData(0, 0, c.width, c.height);
    const d = difference(mine, await pixelsOfPng(ref));
    seen.push({ name: shot.name, ...d });
    if (d.far > tolerance.far || d.mean > tolerance.mean) failures.push({ name: shot.name, ...d, png: c.toDataURL('image/png') });
  }
  if (report) return { failures, seen };
  return failures.length === 0 || failures;
}

/** Every shot as a PNG data URL, for writing references and looking at them. */
export function pictures(only?: string): Record<string, string> {
  const out: Record<string, string> = {};
  for (const shot of shotList()) if (!only || shot.name.includes(only)) out[shot.name] = render(shot).toDataURL('image/png');
  return out;
}

// ---- probes ----------------------------------------------------------------

type RGB = [number, number, number];

function pixel(ctx: CanvasRenderingContext2D, x: number, y: number, scale: number): RGB {
  const d = ctx.getImageData(Math.floor(x * scale), Math.floor(y * scale), 1, 1).data;
  return [d[0], d[1], d[2]];
}

const hex = (c: string): RGB => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)) as RGB;
const distance = (a: RGB, b: RGB): number => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
const css = (c: RGB): string => `rgb(${c.join(',')})`;

const probeArea: Rect = { x: 0, y: 0, w: 1400, h: 800 };

function frame(instrument: Instrument, states: StateList, scale: number, options: { view: string; labels: string; leftMode: string }) {
  const [c, ctx] = canvasOf(probeArea.w, probeArea.h, scale);
  new InstrumentRenderer().draw(ctx, instrument, toState(states), probeArea, options);
  return { c, ctx };
}

/**
 * A lit button shows its finger colour: sampled where the lit disc's
 * gradient reaches its middle stop (the finger colour itself), away from
 * the sheen, the badge and the label, in both views and at both scales.
 */
export function litButtonColour(): true | object {
  const bad: object[] = [];
  for (const scale of [1, 2]) {
    for (const view of ['front', 'player'] as const) {
      for (const finger of [1, 2, 3, 4, 5]) {
        const instrument = makeBuiltin('button-accordion-b')!;
        const id = 'R-r2-c10';
        const { ctx } = frame(instrument, [['R', id, on(finger)]], scale, { view, labels: 'none', leftMode: 'ready' });
        const layout = layoutInstrument(instrument.rightHand, instrument.leftHand, probeArea, view);
        const bl = layoutBoard(instrument.rightHand, layout.right, boardFlip('R', view));
        const { cx, cy } = bl.project(instrument.rightHand.buttons.find((b) => b.id === id)!);
        const r = 0.95 * 0.42 * bl.unit;
        // The gradient's 0.6 circle, below and right of the centre.
        const px = cx - 0.12 * r + 0.62 * r * 0.6;
        const py = cy - 0.14 * r + 0.62 * r * 0.8;
        const want = hex(InstrumentPalette.fingers[finger - 1]);
        const got = pixel(ctx, px, py, scale);
        if (distance(got, want) > 24) bad.push({ scale, view, finger, want: css(want), got: css(got) });
      }
    }
  }
  return bad.length === 0 || bad;
}

/**
 * A lit white key leaves its unlit black neighbours on top: their pixels are
 * those of the unlit picture, while the lit key shows its colour beyond them.
 */
export function blackKeyOnTop(): true | object {
  const bad: object[] = [];
  for (const scale of [1, 2]) {
    for (const view of ['front', 'player'] as const) {
      const instrument = makeBuiltin('piano-accordion')!;
      const board = instrument.rightHand;
      const options = { view, labels: 'none', leftMode: 'ready' };
      const lit = frame(instrument, [['R', 'R-k62', on(2)]], scale, options).ctx;
      const plain = frame(instrument, [], scale, options).ctx;
      const layout = layoutInstrument(board, instrument.leftHand, probeArea, view);
      const flip = boardFlip('R', view);
      const bl = layoutBoard(board, layout.right, flip);
      const rect = (id: string) => {
        const key = board.buttons.find((b) => b.id === id)!;
        return keyRect(bl, key, bl.project(key).cy, flip);
      };
      const white = rect('R-k62');
      for (const id of ['R-k61', 'R-k63']) {
        const k = rect(id);
        // Inside the black key, on the half that lies over the lit white key.
        const y = Math.max(k.y, white.y) + Math.min(k.y + k.h - white.y, white.y + white.h - k.y) / 2;
        for (const along of [0.3, 0.5, 0.8]) {
          const x = k.x + along * k.w;
          const a = pixel(lit, x, y, scale);
          const b = pixel(plain, x, y, scale);
          if (distance(a, b) > 6 || Math.max(...a) > 90) bad.push({ scale, view, key: id, along, lit: css(a), plain: css(b) });
        }
      }
      // The lit key's front end, beyond the black keys: the finger colour's family.
      const fx = white.front === white.x ? white.x + 0.15 * white.w : white.x + 0.85 * white.w;
      const got = pixel(lit, fx, white.y + white.h / 2, scale);
      const want = hex(InstrumentPalette.fingers[1]);
      if (distance(got, want) > 60 || !(got[2] > got[0] + 60)) bad.push({ scale, view, front: css(got), want: css(want) });
    }
  }
  return bad.length === 0 || bad;
}

/**
 * A button without a sound in the mode is drawn at 30 % opacity: the faded
 * pixel is 0.3 of the sounding button over 0.7 of the bare plate.
 */
export function silentButtonFaded(): true | object {
  const bad: object[] = [];
  const id = 'L-r3-c19';
  for (const scale of [1, 2]) {
    const instrument = makeBuiltin('button-accordion-b')!;
    const board = instrument.leftHand;
    const selective = board.modes.find((m) => m.id === 'selective')!;
    if (selective.map[id]) return { error: `${id} sounds in the free-bass mode` };
    const rect = { x: 100, y: 50, w: 600, h: 700 };
    const options = { labels: 'none', palette: InstrumentPalette, modeId: 'selective', flip: boardFlip('L', 'front') };
    const paint = (b: HandBoard, modeId: string): CanvasRenderingContext2D => {
      const [, ctx] = canvasOf(800, 800, scale);
      drawBoardPicture(ctx, b, rect, { ...options, modeId }, scale);
      return ctx;
    };
    // The same board with the button sounding a white-key note, and without the button.
    const sounding: HandBoard = {
      ...board,
      modes: [...board.modes, { id: 'probe', name: { en: 'probe' }, map: { ...selective.map, [id]: { pitches: [60], match: 'exact', role: 'note' } } }],
    };
    const bare: HandBoard = { ...board, buttons: board.buttons.filter((b) => b.id !== id) };
    const faded = paint(board, 'selective');
    const full = paint(sounding, 'probe');
    const plate = paint(bare, 'selective');
    const bl = layoutBoard(board, rect, options.flip);
    const { cx, cy } = bl.project(board.buttons.find((b) => b.id === id)!);
    const r = 0.42 * bl.unit;
    // Points where only the disc's own fill is painted (no highlight ellipse, no sheen, no label).
    for (const [dx, dy] of [[0, 0.3], [0.3, 0.45], [-0.3, 0.4]]) {
      const x = cx + dx * r;
      const y = cy + dy * r;
      const f = pixel(faded, x, y, scale);
      const s = pixel(full, x, y, scale);
      const p = pixel(plate, x, y, scale);
      const want = s.map((v, i) => 0.3 * v + 0.7 * p[i]) as RGB;
      if (distance(f, want) > 6 || distance(s, p) < 60) bad.push({ scale, dx, dy, faded: css(f), sounding: css(s), plate: css(p) });
    }
  }
  return bad.length === 0 || bad;
}

/**
 * Switching the left-hand mode back and forth builds the left board picture
 * at most twice, and a picture taken again from the cache is the same as
 * when it was built.
 */
export function modeToggleCache(): true | object {
  const instrument = makeBuiltin('button-accordion-b')!;
  const renderer = new InstrumentRenderer();
  const shot = (leftMode: string) => {
    const [c, ctx] = canvasOf(probeArea.w, probeArea.h, 2);
    renderer.draw(ctx, instrument, toState(buttonStates), probeArea, { view: 'front', labels: 'note', leftMode });
    return ctx.getImageData(0, 0, c.width, c.height);
  };
  const first = { ready: shot('ready'), selective: shot('selective') };
  const afterTwo = renderer.boardLayer.builds;
  let worst = 0;
  for (let i = 0; i < 6; i++) {
    for (const mode of ['ready', 'selective'] as const) {
      worst = Math.max(worst, difference(shot(mode), first[mode], 0).far);
    }
  }
  const builds = renderer.boardLayer.builds;
  const leftKeys = renderer.boardLayer.keysOf(instrument.leftHand).length;
  const modesDiffer = difference(first.ready, first.selective, 0).far > 0;
  const ok = afterTwo === 3 && builds === 3 && leftKeys === 2 && worst === 0 && modesDiffer;
  return ok || { afterTwo, builds, leftKeys, worst, modesDiffer };
}

/** A shot drawn larger, to look at by eye (not compared). */
export function enlarged(name: string, w: number, h: number, scale = 1): string {
  const shot = shotList().find((s) => s.name === name);
  if (!shot) throw new Error(`no shot ${name}`);
  return render({ ...shot, w, h, scale, focus: undefined }).toDataURL('image/png');
}

/**
 * A video frame as the stage composes it, with the parts that never move kept in its
 * background picture, against the same frame drawn step by step in the stage's order with
 * nothing of the stage kept: the same pixels, for frames across a demo, with and without
 * a zoom, on a canvas that is read back like the recording's.
 */
export async function stageLayersSame(): Promise<true | object> {
  const bytes = new Uint8Array(await (await fetch('./demo/button-accordion-demo.brevpack')).arrayBuffer());
  const doc = readPackage(bytes).doc;
  const plan = buildPlan(doc);
  await loadMusicFont();
  const notation = buildEngraving(doc, null);
  const defaultLeft = doc.instrument.leftHand?.modes?.[0]?.id ?? '';
  const W = 960;
  const H = 540;
  const canvas = (): [OffscreenCanvas, OffscreenCanvasRenderingContext2D] => {
    const c = new OffscreenCanvas(W * 2, H * 2);
    const ctx = c.getContext('2d', { willReadFrequently: true })!;
    ctx.setTransform(2, 0, 0, 2, 0, 0);
    return [c, ctx];
  };
  const first = Math.min(...plan.presses.map((p) => p.start));
  const times = [first, first + 0.5, first + 2.25, first + 7.1, plan.duration / 2];
  const failures: object[] = [];
  for (const zoom of [null, { x: 0.3, y: 0.5, w: 0.4 }]) {
    const look: StageLook = {
      view: 'front', labels: 'note', octaves: 'ordinal', names: 'letters', chords: 'standard', chordNotes: 'file',
      hidden: { R: false, L: false }, lanes: true, duplicates: false, staff: true, caption: { title: 'Demo', site: 'example.org' }, zoom,
    };
    const params: StageParams = { doc, plan, notation, look, compact: false, link: true };
    const kept: StageRenderers = { background: new StageBackground(), instrument: new InstrumentRenderer(), lanes: new LanesRenderer() };
    const [kc, kctx] = canvas();
    for (const now of times) {
      const leftMode = leftModeAtTime(plan, now, defaultLeft);
      kctx.setTransform(2, 0, 0, 2, 0, 0);
      composeStage(kctx as unknown as CanvasRenderingContext2D, W, H, now, leftMode, params, kept);
      const [, sctx] = canvas();
      const c = sctx as unknown as CanvasRenderingContext2D;
      const layout = stageLayout(W, H, params);
      drawStageBackground(c, W, H);
      if (layout.staffH > 0) drawStaff(c, notation, now, { x: 0, y: H - layout.bottom - layout.staffH, w: W, h: layout.staffH }, { hidden: look.hidden });
      const { area, inst, full } = layout;
      if (area && inst) {
        new LanesRenderer().draw(c, doc.instrument, plan.presses, now, area, full, {
          view: look.view, labels: look.labels, octaves: look.octaves, names: look.names, chords: look.chords, hidden: look.hidden,
          window: 3, maxPress: plan.maxPress, leftModeAt: (t) => leftModeAtTime(plan, t, defaultLeft),
        }, 2);
        const states = statesAt(plan, now, 1, look.hidden, null);
        const options = { view: look.view, labels: look.labels, octaves: look.octaves, names: look.names, chords: look.chords, leftMode };
        const instrument = new InstrumentRenderer();
        if (zoom) {
          c.save();
          c.beginPath();
          c.rect(area.x, area.y, area.w, area.h);
          c.clip();
          instrument.draw(c, doc.instrument, states, zoomedArea(area, inst, zoom), { ...options, clip: area }, 2);
          c.restore();
        } else {
          instrument.draw(c, doc.instrument, states, area, options, 2);
        }
      }
      drawCaptionBand(c, W, false, look.caption!);
      drawWatermark(c, W, H, false);
      const a = kctx.getImageData(0, 0, kc.width, kc.height);
      const b = sctx.getImageData(0, 0, kc.width, kc.height);
      let differing = 0;
      for (let i = 0; i < a.data.length; i++) if (a.data[i] !== b.data[i]) differing++;
      if (differing > 0) failures.push({ zoom: !!zoom, now, differing });
    }
  }
  return failures.length === 0 || { failures };
}
