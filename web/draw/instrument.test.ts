import { describe, expect, it } from 'vitest';
import type { HandBoard, Instrument } from '../format';
import type { HighlightEntry, HighlightState } from '../plan';
import { makeButtonAccordion, makePianoAccordion } from '../instrument';
import { InstrumentRenderer } from './instrument';
import { boardFlip, keyRect, layoutBoard, layoutInstrument } from './geometry';
import { InstrumentPalette } from './palette';
import { intersectRects } from './canvas';
import { FakeCanvas, FakeCanvasContext, asContext } from '../testing/fake-context';
import type { FakeGradient, PaintOp } from '../testing/fake-context';

/**
 * A renderer on fake canvases. `made` lists the pictures it made, in order
 * (body, then boards), without the tiles cut from the body; `tiles` those.
 */
function setup() {
  const all: FakeCanvas[] = [];
  const renderer = new InstrumentRenderer({
    createCanvas: (w, h) => {
      const c = new FakeCanvas(w, h);
      all.push(c);
      return c;
    },
  });
  // A tile is made from its picture's pixels and nothing else.
  const isTile = (c: FakeCanvas) => c.ctx.ops.length === 1 && c.ctx.ops[0].op === 'drawImage' && all.includes(c.ctx.ops[0].args[0] as FakeCanvas);
  const made = () => all.filter((c) => !isTile(c));
  const tiles = () => all.filter(isTile);
  return { renderer, made, tiles };
}

/** Where each copy of a body tile came from in its picture and where it went on the stage. */
function tileCopies(ctx: FakeCanvasContext, tiles: FakeCanvas[]) {
  return ctx.ops.filter((o) => o.op === 'drawImage' && tiles.includes(o.args[0] as FakeCanvas)).map((o) => {
    const tile = o.args[0] as FakeCanvas;
    const [source, sx, sy, sw, sh] = tile.ctx.ops[0].args as [FakeCanvas, number, number, number, number];
    const [, x, y, w, h] = o.args as number[];
    return { tile, source, sx, sy, sw, sh, x, y, w, h };
  });
}

/** The stage rectangle a copy of this picture covers: its own, or that of the tiles cut from it. */
function copiedRect(ctx: FakeCanvasContext, canvas: FakeCanvas, tiles: FakeCanvas[], scale: number): number[] {
  const whole = ctx.ops.find((o) => o.op === 'drawImage' && o.args[0] === canvas);
  if (whole) return (whole.args as number[]).slice(1, 5);
  const copies = tileCopies(ctx, tiles).filter((c) => c.source === canvas);
  expect(copies.length).toBeGreaterThan(0);
  const x0 = Math.min(...copies.map((c) => c.x - c.sx / scale));
  const y0 = Math.min(...copies.map((c) => c.y - c.sy / scale));
  return [x0, y0, canvas.width / scale, canvas.height / scale];
}

/** Every tile lands one to one where it was cut from the picture held at (x, y). */
function expectTilesInPlace(ctx: FakeCanvasContext, tiles: FakeCanvas[], layer: { canvas: unknown; x: number; y: number }, scale: number): void {
  const copies = tileCopies(ctx, tiles);
  expect(copies.length).toBeGreaterThan(1);
  for (const c of copies) {
    expect(c.source).toBe(layer.canvas);
    expect([c.tile.width, c.tile.height]).toEqual([c.sw, c.sh]);
    expect(c.x).toBeCloseTo(layer.x + c.sx / scale, 9);
    expect(c.y).toBeCloseTo(layer.y + c.sy / scale, 9);
    expect([c.w * scale, c.h * scale].map((v) => +v.toFixed(9))).toEqual([c.sw, c.sh]);
  }
}

const area = { x: 0, y: 0, w: 1200, h: 500 };
const noStates = (): HighlightState => ({ R: new Map(), L: new Map() });
const opts = (more: object = {}) => ({ view: 'front', labels: 'note', leftMode: 'ready', ...more });

function stage(scale = 1): FakeCanvasContext {
  const ctx = new FakeCanvasContext();
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  ctx.reset();
  return ctx;
}

/** A copied rectangle covers r and reaches less than one device pixel beyond it on every side. */
function expectCovers([x, y, w, h]: number[], r: { x: number; y: number; w: number; h: number }, scale: number): void {
  const e = 1e-9;
  expect(x).toBeLessThanOrEqual(r.x + e);
  expect(y).toBeLessThanOrEqual(r.y + e);
  expect(x + w).toBeGreaterThanOrEqual(r.x + r.w - e);
  expect(y + h).toBeGreaterThanOrEqual(r.y + r.h - e);
  expect(r.x - x).toBeLessThan(1 / scale);
  expect(r.y - y).toBeLessThan(1 / scale);
  expect(x + w - (r.x + r.w)).toBeLessThan(1 / scale);
  expect(y + h - (r.y + r.h)).toBeLessThan(1 / scale);
}

/** The board layer canvas held for a board (most recent entry). */
function layerOf(made: FakeCanvas[], ctx: FakeCanvasContext, index: number): FakeCanvas {
  const img = ctx.ops.filter((o) => o.op === 'drawImage' && made.includes(o.args[0] as FakeCanvas))[index - 1].args[0] as FakeCanvas;
  expect(made.indexOf(img)).toBe(index);
  return img;
}

describe('InstrumentRenderer layers', () => {
  it('copies the cached pictures per frame and builds them once', () => {
    const { renderer, made, tiles } = setup();
    const inst = makeButtonAccordion('B');
    const ctx = stage();
    renderer.draw(asContext(ctx), inst, noStates(), area, opts());
    expect(renderer.bodyLayer.builds + renderer.boardLayer.builds).toBe(3);
    const first = ctx.ops.map((o) => o.args[0]);
    ctx.reset();
    renderer.draw(asContext(ctx), inst, noStates(), area, opts());
    // Nothing but copies on an unchanged frame without highlights: the body's
    // tiles, then the two boards, whole.
    expect(ctx.ops.every((o) => o.op === 'drawImage' && !o.clipped)).toBe(true);
    expect(ctx.ops.map((o) => o.args[0])).toEqual(first);
    expect(ctx.ops.map((o) => o.args[0])).toEqual([...tiles(), made()[1], made()[2]]);
    expect(renderer.bodyLayer.builds + renderer.boardLayer.builds).toBe(3);
    expect(made()).toHaveLength(3);
  });

  it.each([
    ['front', 1, undefined],
    ['player', 2, undefined],
    ['front', 1.5, { x: 300, y: 100, w: 500, h: 200 }],
  ])('the body is copied around the solid part of the plates and nowhere twice (%s view, scale %s, clip %j)', (view, scale, clip) => {
    const { renderer, made, tiles } = setup();
    const inst = makeButtonAccordion('C');
    const ctx = stage(scale);
    renderer.draw(asContext(ctx), inst, noStates(), area, opts({ view, clip }));
    const body = renderer.bodyLayer.layersOf(inst)[0];
    expectTilesInPlace(ctx, tiles(), body, scale);
    // Each pixel of the picture: copied by how many tiles.
    const W = body.canvas.width;
    const H = body.canvas.height;
    const times = new Uint8Array(W * H);
    for (const c of tileCopies(ctx, tiles())) {
      for (let y = c.sy; y < c.sy + c.sh; y++) for (let x = c.sx; x < c.sx + c.sw; x++) times[y * W + x]++;
    }
    expect(times.every((n) => n <= 1)).toBe(true);
    // A pixel left out lies wholly inside a plate between its rounded ends,
    // at least a device pixel from their edges, and a board picture covers it.
    const l = layoutInstrument(inst.rightHand, inst.leftHand, area, view);
    const solid = [l.right, l.left]
      .map((p) => intersectRects({ x: p.x, y: p.y + 0.4 * l.unit, w: p.w, h: p.h - 0.8 * l.unit }, clip ?? p))
      .filter((r) => r !== undefined);
    const boards = made().slice(1).map((c) => copiedRect(ctx, c, tiles(), scale));
    let out = 0;
    for (let y = 0; y < H; y++) {
      for (let x = 0; x < W; x++) {
        if (times[y * W + x]) continue;
        out++;
        const px = body.x + x / scale;
        const py = body.y + y / scale;
        const d = 1 / scale;
        const within = (r: { x: number; y: number; w: number; h: number }, m: number) =>
          px >= r.x + m && py >= r.y + m && px + d <= r.x + r.w - m && py + d <= r.y + r.h - m;
        if (!solid.some((r) => within(r!, d - 1e-9))) throw new Error(`pixel ${x},${y} is left out but not well inside a plate`);
        if (!boards.some(([bx, by, bw, bh]) => within({ x: bx, y: by, w: bw, h: bh }, 0))) throw new Error(`pixel ${x},${y} is left out and not covered`);
      }
    }
    expect(out).toBeGreaterThan(0);
  });

  it('a palette whose plate is not opaque keeps the body whole', () => {
    const { renderer, tiles } = setup();
    const inst = makeButtonAccordion('B');
    const ctx = stage();
    const palette = { ...InstrumentPalette, board: ['rgba(42,39,37,0.5)', '#0c0b0a'] as const };
    renderer.draw(asContext(ctx), inst, noStates(), area, opts({ palette }));
    expect(tiles()).toHaveLength(0);
    expect(ctx.count('drawImage')).toBe(3);
    expect(renderer.bodyLayer.keysOf(inst)[0]).toMatch(/\|whole$/);
  });

  it('when no board picture can be made over a body with its plates left out, the board is drawn directly', () => {
    let boards = 0;
    const inst = makeButtonAccordion('B');
    const renderer = new InstrumentRenderer({
      // Body and tiles first; then every canvas is refused.
      createCanvas: (w, h) => (boards++ < 6 ? new FakeCanvas(w, h) : null),
    });
    const ctx = stage();
    renderer.draw(asContext(ctx), inst, noStates(), area, opts());
    const plates = ctx.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient)?.kind === 'linear' && (o.fillStyle as FakeGradient).stops[0][1] === InstrumentPalette.board[1]);
    expect(renderer.bodyLayer.layersOf(inst)[0].tiles).toBeDefined();
    expect(plates).toHaveLength(2);
  });

  it('switching the left-hand mode back and forth builds the left picture at most twice', () => {
    const { renderer, made } = setup();
    const inst = makeButtonAccordion('B');
    const ctx = stage();
    for (const mode of ['ready', 'selective', 'ready', 'selective', 'ready']) {
      renderer.draw(asContext(ctx), inst, noStates(), area, opts({ leftMode: mode }));
    }
    expect(renderer.boardLayer.builds).toBe(3); // right once, left twice
    expect(renderer.boardLayer.keysOf(inst.leftHand)).toHaveLength(2);
    expect(made()).toHaveLength(4);
  });

  it('a third state drops the oldest picture and reuses its canvas', () => {
    const { renderer, made } = setup();
    const inst = makeButtonAccordion('B');
    const ctx = stage();
    for (const mode of ['ready', 'selective', 'nonexistent']) {
      renderer.draw(asContext(ctx), inst, noStates(), area, opts({ leftMode: mode }));
    }
    const keys = renderer.boardLayer.keysOf(inst.leftHand);
    expect(keys).toHaveLength(2);
    expect(keys[0]).toContain('|selective|');
    expect(keys[1]).toContain('|nonexistent|');
    expect(made()).toHaveLength(4);
  });

  it.each([
    ['view', { view: 'player' }, true, true],
    ['device scale', { scale: 2 }, true, true],
    ['labels', { labels: 'finger' }, false, true],
    ['note naming', { names: 'german' }, false, true],
    ['chord style', { chords: 'words' }, false, true],
    ['octaves', { octaves: 'ordinal' }, false, true],
    ['left mode', { leftMode: 'selective' }, false, true],
  ])('a new %s rebuilds what it shapes', (_n, change, body, boards) => {
    const { renderer } = setup();
    const inst = makeButtonAccordion('C');
    const { scale, ...rest } = change as { scale?: number };
    renderer.draw(asContext(stage()), inst, noStates(), area, opts());
    const b0 = renderer.bodyLayer.builds;
    const k0 = renderer.boardLayer.keysOf(inst.leftHand)[0];
    renderer.draw(asContext(stage(scale ?? 1)), inst, noStates(), area, opts(rest));
    expect(renderer.bodyLayer.builds > b0).toBe(body);
    expect(renderer.boardLayer.keysOf(inst.leftHand).at(-1) !== k0).toBe(boards);
  });

  it('unset naming and chord style share the pictures of "letters" and "standard"', () => {
    const { renderer } = setup();
    const inst = makeButtonAccordion('B');
    renderer.draw(asContext(stage()), inst, noStates(), area, opts());
    renderer.draw(asContext(stage()), inst, noStates(), area, opts({ names: 'letters', chords: 'standard' }));
    expect(renderer.boardLayer.builds).toBe(2);
  });

  it('a new document brings empty caches', () => {
    const { renderer } = setup();
    renderer.draw(asContext(stage()), makeButtonAccordion('B'), noStates(), area, opts());
    renderer.draw(asContext(stage()), makeButtonAccordion('B'), noStates(), area, opts());
    expect(renderer.bodyLayer.builds).toBe(2);
  });

  it('renders layers at device resolution with the stage coordinates; the body covers the cases and their shadow', () => {
    const { renderer, made, tiles } = setup();
    const ctx = stage(2);
    const a = { x: 10.5, y: 20, w: 600.3, h: 250 };
    const inst = makeButtonAccordion('B');
    renderer.draw(asContext(ctx), inst, noStates(), a, opts());
    const body = made()[0];
    const [x, y, w, h] = copiedRect(ctx, body, tiles(), 2);
    expectTilesInPlace(ctx, tiles(), renderer.bodyLayer.layersOf(inst)[0], 2);
    expect([w * 2, h * 2]).toEqual([body.width, body.height]);
    const set = body.ctx.calls.find((c) => c.name === 'setTransform')!;
    expect(set.args).toEqual([2, 0, 0, 2, -x * 2, -y * 2]);
    // The cases with room for their shadow, within the area; the empty sides, where the lanes go, are left out.
    const l = layoutInstrument(inst.rightHand, inst.leftHand, a, 'front');
    expect(x).toBeLessThanOrEqual(l.trebleCase.x - 2.4 * l.unit);
    expect(x + w).toBeGreaterThanOrEqual(l.bassCase.x + l.bassCase.w + 2.4 * l.unit);
    expect(x).toBeGreaterThan(a.x);
    expect(x + w).toBeLessThan(a.x + a.w);
    expect([y, h]).toEqual([20, 250]);
    // A board picture covers the board rectangle.
    const board = made()[1];
    const copy = copiedRect(ctx, board, tiles(), 2);
    expect(copy[0]).toBeLessThanOrEqual(l.right.x);
    expect(copy[0] + copy[2]).toBeGreaterThanOrEqual(l.right.x + l.right.w);
    expect(copy[2] * 2).toBe(board.width);
  });

  it('a picture at a fraction of a pixel starts on a whole device pixel and covers its rectangle', () => {
    const { renderer, made, tiles } = setup();
    const ctx = stage(1.5);
    const a = { x: 10.2, y: 20.9, w: 300.3, h: 120.4 };
    const inst = makeButtonAccordion('B');
    renderer.draw(asContext(ctx), inst, noStates(), a, opts());
    const l = layoutInstrument(inst.rightHand, inst.leftHand, a, 'front');
    // The body over the area's height, the board over its plate.
    const rects = [{ ...l.trebleCase, y: a.y, h: a.h }, l.right];
    const copied = made().map((c) => copiedRect(ctx, c, tiles(), 1.5));
    rects.forEach((r, i) => {
      const picture = made()[i];
      const [, , , , e, f] = picture.ctx.calls.find((c) => c.name === 'setTransform')!.args as number[];
      expect(Number.isInteger(e) && Number.isInteger(f)).toBe(true);
      const [x, y, w, h] = copied[i];
      expect(x * 1.5).toBeCloseTo(Math.round(x * 1.5));
      expect(y * 1.5).toBeCloseTo(Math.round(y * 1.5));
      expect(x).toBeLessThanOrEqual(r.x);
      expect(y).toBeLessThanOrEqual(r.y);
      expect(y + h).toBeGreaterThanOrEqual(r.y + r.h);
      expect(w * 1.5).toBe(picture.width);
      expect(h * 1.5).toBe(picture.height);
    });
    const [x, , w] = copied[1];
    expect(x + w).toBeGreaterThanOrEqual(l.right.x + l.right.w);
    expect(x + w - (l.right.x + l.right.w)).toBeLessThan(1 / 1.5);
    const [, y, , h] = copied[0];
    expect(y + h - (a.y + a.h)).toBeLessThan(1 / 1.5);
    if (tiles().length > 0) expectTilesInPlace(ctx, tiles(), renderer.bodyLayer.layersOf(inst)[0], 1.5);
  });

  it('draws nothing at all when the clip misses the area', () => {
    const { renderer, made } = setup();
    const ctx = stage();
    renderer.draw(asContext(ctx), makeButtonAccordion('B'), noStates(), area, opts({ clip: { x: 2000, y: 0, w: 100, h: 100 } }));
    expect(ctx.ops).toHaveLength(0);
    expect(made()).toHaveLength(0);
  });

  it('builds layers only for the part a clip lets through', () => {
    const { renderer, made } = setup();
    const inst = makeButtonAccordion('B');
    const layout = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    // A clip over the right board only: the left board is not seen and not built.
    const clip = { x: Math.round(layout.right.x) + 10, y: Math.round(layout.right.y) + 10, w: 40, h: 60 };
    const ctx = stage(2);
    renderer.draw(asContext(ctx), inst, noStates(), area, opts({ clip }));
    expect(made().map((c) => [c.width, c.height])).toEqual([[80, 120], [80, 120]]);
    expect(renderer.boardLayer.keysOf(inst.leftHand)).toHaveLength(0);
  });

  it('in the player view the body picture is the front picture turned by 180 degrees', () => {
    const { renderer, made, tiles } = setup();
    const stageCtx = stage();
    renderer.draw(asContext(stageCtx), makeButtonAccordion('B'), noStates(), area, opts({ view: 'player' }));
    const player = made()[0].ctx;
    const [x0, y0] = copiedRect(stageCtx, made()[0], tiles(), 1);
    const rot = player.calls.find((c) => c.name === 'rotate');
    expect(rot?.args[0]).toBeCloseTo(Math.PI);
    const front = setup();
    front.renderer.draw(asContext(stage()), makeButtonAccordion('B'), noStates(), area, opts());
    // The same figures, drawn through the turned transform.
    const shape = (c: FakeCanvasContext) => c.ops.map((o) => [o.op, JSON.stringify(o.args)]);
    expect(shape(player)).toEqual(shape(front.made()[0].ctx));
    const t = player.ops.find((o) => o.op !== 'clearRect')!.transform;
    expect(t[0]).toBeCloseTo(-1);
    expect(t[3]).toBeCloseTo(-1);
    // Turned about the area's centre, in the picture's own origin.
    expect(t[4]).toBeCloseTo(2 * (area.x + area.w / 2) - x0);
    expect(t[5]).toBeCloseTo(2 * (area.y + area.h / 2) - y0);
  });
});

describe('board pictures', () => {
  const boardLayer = (inst: Instrument, more: object = {}) => {
    const { renderer, made } = setup();
    const ctx = stage();
    renderer.draw(asContext(ctx), inst, noStates(), area, opts(more));
    return { right: layerOf(made(), ctx, 1).ctx, left: layerOf(made(), ctx, 2).ctx };
  };

  it('a button without a sound is drawn at 30 % opacity, marker included, without label', () => {
    // In free bass, three end buttons of the bass board are silent.
    const { left } = boardLayer(makeButtonAccordion('B'), { leftMode: 'selective' });
    const faint = left.ops.filter((o) => o.globalAlpha === 0.3);
    const discs = faint.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'radial');
    expect(discs).toHaveLength(3);
    expect(faint.some((o) => o.op === 'fillText')).toBe(false);
    // Full opacity for everything else: 117 sounding buttons with their names.
    expect(left.ops.filter((o) => o.op === 'fillText' && o.globalAlpha === 1)).toHaveLength(117);
  });

  it('an unknown mode draws every button faded and unnamed', () => {
    const { left } = boardLayer(makeButtonAccordion('B'), { leftMode: 'no-such-mode' });
    const discs = left.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'radial');
    expect(discs).toHaveLength(120);
    expect(discs.every((o) => o.globalAlpha === 0.3)).toBe(true);
    expect(left.count('fillText')).toBe(0);
  });

  it('marker rings sit on the five marked basses, pale on the dark A♭ ones', () => {
    const { left } = boardLayer(makeButtonAccordion('B'));
    const light = left.ops.filter((o) => o.op === 'stroke' && o.strokeStyle === InstrumentPalette.marker);
    const dark = left.ops.filter((o) => o.op === 'stroke' && o.strokeStyle === 'rgba(255,255,255,0.35)');
    expect([light.length, dark.length]).toEqual([3, 2]);
  });

  it.each(['finger', 'none'])('with labels "%s" the pictures carry no text', (labels) => {
    const { right, left } = boardLayer(makeButtonAccordion('B'), { labels });
    expect(right.count('fillText') + left.count('fillText')).toBe(0);
  });

  it('dark buttons are ebony and light ones pearl with the sheen', () => {
    const { right } = boardLayer(makeButtonAccordion('B'));
    const discs = right.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'radial');
    const dark = discs.filter((o) => (o.fillStyle as FakeGradient).stops[0][1] === InstrumentPalette.ebony[0]);
    // 106 buttons: 5 of 12 pitch classes are black keys.
    expect(discs).toHaveLength(106);
    expect(dark.length).toBeGreaterThan(35);
    expect(dark.length).toBeLessThan(55);
    const sheens = right.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'linear' && (o.fillStyle as FakeGradient).stops[0][1] === 'rgba(255,214,232,0.18)');
    expect(sheens).toHaveLength(106 - dark.length);
  });

  it('piano keys: white keys first, black keys on top, names in their colours', () => {
    const { right } = boardLayer(makePianoAccordion());
    const keyFills = right.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'linear' && (o.fillStyle as FakeGradient).stops.length === 3).slice(1);
    // (the first is the plate)
    const isBlack = (o: PaintOp) => (o.fillStyle as FakeGradient).stops[0][1] === InstrumentPalette.ebony[2];
    expect(keyFills).toHaveLength(41);
    expect(keyFills.slice(0, 24).some(isBlack)).toBe(false);
    expect(keyFills.slice(24).every(isBlack)).toBe(true);
    // Only plain black keys cast a shadow.
    expect(keyFills.slice(24).every((o) => o.shadowBlur > 0)).toBe(true);
    const texts = right.ops.filter((o) => o.op === 'fillText');
    expect(texts).toHaveLength(41);
    expect(texts.filter((o) => o.fillStyle === InstrumentPalette.textOnEbony)).toHaveLength(17);
  });
});

describe('highlights', () => {
  const run = (inst: Instrument, R: [string, HighlightEntry][], L: [string, HighlightEntry][] = [], more: object = {}) => {
    const { renderer, made } = setup();
    const ctx = stage();
    renderer.draw(asContext(ctx), inst, noStates(), area, opts(more));
    ctx.reset();
    renderer.draw(asContext(ctx), inst, { R: new Map(R), L: new Map(L) }, area, opts(more));
    return { ctx, made, renderer };
  };
  const discs = (ctx: FakeCanvasContext) => ctx.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient)?.kind === 'radial');
  const badges = (ctx: FakeCanvasContext) => ctx.ops.filter((o) => o.op === 'fillText' && /^800 /.test(o.font));
  /** What a lit disc glows with: its own shadow, or the ready halo copied just before it. */
  const glowOf = (ctx: FakeCanvasContext, disc: PaintOp): { colour: string; blur: number } => {
    if (disc.shadowBlur > 0) return { colour: disc.shadowColor, blur: disc.shadowBlur };
    const copy = ctx.ops[ctx.ops.indexOf(disc) - 1];
    const halo = copy?.op === 'drawImage' ? (copy.args[0] as FakeCanvas).ctx.ops.find((o) => o.op === 'fill') : undefined;
    return halo ? { colour: halo.shadowColor, blur: halo.shadowBlur } : { colour: 'none', blur: 0 };
  };

  it.each([
    [1, '#a374e0'], [2, '#3d8fe0'], [5, '#e5484d'], [6, '#a374e0'], [-1, '#f0a020'], [0, '#e5484d'], [null, '#e5484d'],
  ])('an active button with finger %s glows in %s', (finger, colour) => {
    const { ctx } = run(makeButtonAccordion('B'), [['R-r2-c5', { active: true, finger, fingerHidden: false }]]);
    const d = discs(ctx);
    expect(d).toHaveLength(1);
    expect(glowOf(ctx, d[0]).colour).toBe(colour);
    expect(glowOf(ctx, d[0]).blur).toBeGreaterThan(0);
    expect((d[0].fillStyle as FakeGradient).stops[1][1]).toBe(colour);
    const shown = typeof finger === 'number' && finger !== 0;
    expect(badges(ctx)).toHaveLength(shown ? 1 : 0);
  });

  it('a hidden finger gives the colour without number or badge', () => {
    const { ctx } = run(makeButtonAccordion('B'), [], [['L-r2-c11', { active: true, finger: 3, fingerHidden: true }]], { labels: 'finger' });
    expect(glowOf(ctx, discs(ctx)[0]).colour).toBe('#24b07a');
    expect(ctx.count('fillText')).toBe(0);
  });

  it('with labels "note" an active button shows its name in white and a badge at its upper right', () => {
    const inst = makeButtonAccordion('B');
    const { ctx } = run(inst, [['R-r1-c0', { active: true, finger: 2, fingerHidden: false }]]);
    const texts = ctx.ops.filter((o) => o.op === 'fillText');
    expect(texts.map((o) => [o.args[0], o.fillStyle])).toEqual([['F3', '#ffffff'], ['2', '#ffffff']]);
    const l = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const bl = layoutBoard(inst.rightHand, l.right, boardFlip('R', 'front'));
    const { cx, cy } = bl.project(inst.rightHand.buttons[0]);
    const r = 0.42 * bl.unit;
    expect(texts[1].args[1]).toBeCloseTo(cx + 0.78 * r);
    expect(texts[1].args[2]).toBeCloseTo(cy - 0.78 * r + 0.05 * Math.max(0.46 * r, 5.5));
  });

  it.each([
    [0.001, 0.3, 0.06],
    [0.5, 0.65, 0.1],
    [0.999, 1, 0.14],
  ])('an upcoming press at u = %d rings at alpha %d, %d unit wide', (u, alpha, width) => {
    const inst = makeButtonAccordion('B');
    const { ctx } = run(inst, [['R-r3-c4', { upcoming: u, finger: null, fingerHidden: false }]]);
    const unit = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const bl = layoutBoard(inst.rightHand, unit.right, boardFlip('R', 'front'));
    const rings = ctx.ops.filter((o) => o.op === 'stroke');
    expect(rings).toHaveLength(1);
    expect(rings[0].globalAlpha).toBeCloseTo(alpha, 2);
    expect(rings[0].lineWidth / bl.unit).toBeCloseTo(width, 3);
    expect(rings[0].strokeStyle).toBe(InstrumentPalette.hand);
  });

  it('with labels "finger" an upcoming button shows its number in the button text colour instead of a badge', () => {
    // R-r1-c1 sounds G♯: a dark button.
    const { ctx } = run(makeButtonAccordion('B'), [['R-r1-c1', { upcoming: 0.4, finger: 4, fingerHidden: false }]], [], { labels: 'finger' });
    const texts = ctx.ops.filter((o) => o.op === 'fillText');
    expect(texts.map((o) => [o.args[0], o.fillStyle, o.globalAlpha])).toEqual([['4', InstrumentPalette.textOnEbony, 1]]);
  });

  it('with labels "note" an upcoming button keeps its picture text and gets a faint badge', () => {
    const { ctx } = run(makeButtonAccordion('B'), [['R-r1-c1', { upcoming: 0.4, finger: 4, fingerHidden: false }]]);
    const texts = ctx.ops.filter((o) => o.op === 'fillText');
    expect(texts).toHaveLength(1);
    expect(texts[0].args[0]).toBe('4');
    expect(texts[0].globalAlpha).toBeCloseTo(0.35 + 0.65 * 0.4);
  });

  it('a duplicate is a dashed ring in the active finger colour', () => {
    const { ctx } = run(makeButtonAccordion('B'), [
      ['R-r1-c0', { active: true, finger: 3, fingerHidden: false }],
      ['R-r4-c1', { duplicate: true, finger: 3 }],
      ['R-r5-c9', { upcoming: 0.5, finger: 3, fingerHidden: false }],
    ]);
    const dashed = ctx.ops.filter((o) => o.op === 'stroke' && o.lineDash.length === 2);
    expect(dashed).toHaveLength(1);
    expect(dashed[0].strokeStyle).toBe('#24b07a');
    // The dash does not leak into later strokes.
    expect(ctx.ops.filter((o) => o.op === 'stroke').at(-1)!.lineDash).toEqual([]);
  });

  it('a lit white key leaves the unlit black keys beside it on top', () => {
    const inst = makePianoAccordion();
    // E (64) has one black neighbour, D♯; F (65) has F♯; D (62) has C♯ and D♯.
    const { ctx, made } = run(inst, [['R-k62', { active: true, finger: 2, fingerHidden: false }]]);
    const keyFill = ctx.ops.findIndex((o) => o.op === 'fill' && (o.fillStyle as FakeGradient)?.kind === 'linear');
    const restores = ctx.ops.map((o, i) => [o, i] as const).filter(([o]) => o.op === 'drawImage' && o.clipped);
    expect(restores).toHaveLength(2);
    expect(restores.every(([, i]) => i > keyFill)).toBe(true);
    // Copied from the right board's picture, at the black keys' places.
    const board = made()[1];
    expect(ctx.ops.filter((o) => o.op === 'drawImage' && o.args[0] === board && !o.clipped)).toHaveLength(1);
    expect(restores.every(([o]) => o.args[0] === board)).toBe(true);
    const l = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const bl = layoutBoard(inst.rightHand, l.right, boardFlip('R', 'front'));
    const want = ['R-k61', 'R-k63'].map((id) => {
      const key = inst.rightHand.buttons.find((b) => b.id === id)!;
      return keyRect(bl, key, bl.project(key).cy, boardFlip('R', 'front'));
    });
    const got = restores.map(([o]) => o.args.slice(5) as number[]);
    for (let i = 0; i < 2; i++) expectCovers(got[i], want[i], 1);
  });

  it('the restored black keys come from their own place in the picture, at any scale and view', () => {
    const inst = makePianoAccordion();
    const a = { x: 13.3, y: 7.7, w: 900.1, h: 411.9 };
    const { renderer, made } = setup();
    const ctx = stage(2);
    const states = { R: new Map<string, HighlightEntry>([['R-k64', { active: true, finger: 1, fingerHidden: false }]]), L: new Map() };
    renderer.draw(asContext(ctx), inst, states, a, opts({ view: 'player' }));
    const board = made()[1];
    const copy = ctx.ops.find((o) => o.op === 'drawImage' && o.args[0] === board && !o.clipped)!;
    const [, ox, oy] = copy.args as number[];
    const restores = ctx.ops.filter((o) => o.op === 'drawImage' && o.clipped);
    expect(restores).toHaveLength(1); // E has one black neighbour, D♯
    const [, sx, sy, sw, sh, dx, dy, dw, dh] = restores[0].args as number[];
    expect(sx).toBeCloseTo((dx - ox) * 2);
    expect(sy).toBeCloseTo((dy - oy) * 2);
    expect(sw).toBeCloseTo(dw * 2);
    expect(sh).toBeCloseTo(dh * 2);
    const l = layoutInstrument(inst.rightHand, inst.leftHand, a, 'player');
    const flip = boardFlip('R', 'player');
    const bl = layoutBoard(inst.rightHand, l.right, flip);
    const key = inst.rightHand.buttons.find((b) => b.id === 'R-k63')!;
    const k = keyRect(bl, key, bl.project(key).cy, flip);
    expectCovers([dx, dy, dw, dh], k, 2);
    // Whole device pixels of the picture, copied one to one.
    for (const v of [sx, sy, sw, sh]) expect(Number.isInteger(v)).toBe(true);
    for (const v of [dx, dy]) expect(v * 2).toBeCloseTo(Math.round(v * 2), 9);
  });

  it('a lit black key is repainted without a shadow; nothing is restored', () => {
    const { ctx } = run(makePianoAccordion(), [['R-k61', { active: true, finger: 3, fingerHidden: false }]]);
    const fills = ctx.ops.filter((o) => o.op === 'fill' && (o.fillStyle as FakeGradient)?.kind === 'linear');
    expect(fills).toHaveLength(1);
    expect(fills[0].shadowBlur).toBe(0);
    expect((fills[0].fillStyle as FakeGradient).stops[0][1]).toBe('#24b07a');
    expect(ctx.ops.some((o) => o.op === 'drawImage' && o.clipped)).toBe(false);
  });

  it('an upcoming white key is outlined inside the key, and its black neighbours restored', () => {
    const { ctx } = run(makePianoAccordion(), [['R-k60', { upcoming: 0.5, finger: 1, fingerHidden: false }]], [], { labels: 'finger' });
    const outline = ctx.ops.filter((o) => o.op === 'strokeRect');
    expect(outline).toHaveLength(1);
    expect(outline[0].strokeStyle).toBe('#a374e0');
    expect(ctx.ops.filter((o) => o.op === 'drawImage' && o.clipped)).toHaveLength(1);
    const text = ctx.ops.filter((o) => o.op === 'fillText');
    expect(text.map((o) => [o.args[0], o.fillStyle])).toEqual([['1', InstrumentPalette.textOnPearl]]);
  });
});

describe('bad input', () => {
  const board = (buttons: object[], kind = 'chromatic', map: object = {}): HandBoard =>
    ({ kind, fingers: [1, 2, 3, 4, 5], buttons, modes: [{ id: 'main', name: { en: 'M' }, map }] }) as HandBoard;
  const inst = (right: HandBoard, left: HandBoard): Instrument => ({ id: 'x', name: { en: 'X' }, family: 'button', rightHand: right, leftHand: left });

  it.each([
    ['boards without buttons', inst(board([]), board([])), area],
    ['positions that are not finite', inst(board([{ id: 'a', row: 1, x: NaN, y: 0, shape: 'round' }, { id: 'b', row: 1, x: 0, y: Infinity, shape: 'round' }]), board([])), area],
    ['an unknown shape', inst(board([{ id: 'a', row: 1, x: 0, y: 0, shape: 'star' }], 'chromatic', { a: { pitches: [60], match: 'exact', role: 'note' } }), board([])), area],
    ['a piano board with odd keys', inst(board([{ id: 'a', row: 1, x: 0, y: NaN, shape: 'black' }, { id: 'b', row: 1, x: 0, y: 2, shape: 'white' }], 'piano'), board([])), area],
    ['a zero area', makeButtonAccordion('B'), { x: 0, y: 0, w: 0, h: 400 }],
    ['a negative area', makeButtonAccordion('B'), { x: 0, y: 0, w: -100, h: -400 }],
    ['a tiny area', makeButtonAccordion('B'), { x: 0, y: 0, w: 3, h: 1 }],
    ['an area that is not a number', makeButtonAccordion('B'), { x: NaN, y: 0, w: 100, h: 100 }],
    ['an endless area', makeButtonAccordion('B'), { x: 0, y: 0, w: Infinity, h: 1e12 }],
    ['boards that are missing', { id: 'x', name: {}, family: 'button' } as unknown as Instrument, area],
  ])('%s: never throws', (_n, instrument, a) => {
    const { renderer } = setup();
    const ctx = stage();
    const states: HighlightState = {
      R: new Map<string, HighlightEntry>([['a', { active: true, finger: 9, fingerHidden: false }], ['b', { upcoming: 2, finger: -3, fingerHidden: false }], ['R-r1-c0', { active: true, finger: 1.5, fingerHidden: false }]]),
      L: new Map<string, HighlightEntry>([['L-r2-c3', { duplicate: true, finger: null }]]),
    };
    for (const labels of ['note', 'finger', 'none']) {
      expect(() => renderer.draw(asContext(ctx), instrument, states, a, opts({ labels, leftMode: 'no-such' }))).not.toThrow();
    }
    expect(ctx.depth).toBe(0);
  });

  it('a board without buttons still shows its plate', () => {
    const { renderer, made } = setup();
    renderer.draw(asContext(stage()), inst(board([]), board([])), noStates(), area, opts());
    expect(made()).toHaveLength(3);
    expect(made()[1].ctx.count('fill')).toBeGreaterThan(0);
  });
});
