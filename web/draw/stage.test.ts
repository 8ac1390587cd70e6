import { describe, expect, it, vi } from 'vitest';
import { StaffPalette } from './staff';
import { MusicGlyphs } from './glyphs';
import { loadedFonts, staffModel } from '../testing/staff-fixtures';
import { makeButtonAccordion, makePianoAccordion } from '../instrument';
import { buildPlan } from '../plan';
import { doc as planDoc, event, score } from '../testing/plan-fixtures';
import { siteDomain } from '../config';
import {
  captionBandHeight,
  captionFontSize,
  composeStage,
  drawStageBackground,
  StageBackground,
  stageLayout,
  staffStripHeight,
  watermarkBandHeight,
  zoomFrame,
  zoomedArea,
} from './stage';
import type { StageLook, StageParams, StageRenderers } from './stage';
import { layoutInstrument } from './geometry';
import { InstrumentRenderer } from './instrument';
import { LanesRenderer } from './lanes';
import { FakeCanvas, FakeCanvasContext, asContext, type PaintOp } from '../testing/fake-context';
import type { FakeGradient } from '../testing/fake-context';

const button = makeButtonAccordion('B');
const piano = makePianoAccordion();
const d = planDoc(score({ events: [event('R', 0, 'R-r3-c7', { pitches: [60] }), event('L', 0, 'L-r2-c11', { pitches: [36] })] }), 3840, button);
const plan = buildPlan(d);

const look = (more: Partial<StageLook> = {}): StageLook => ({
  view: 'front',
  labels: 'note',
  octaves: 'ordinal',
  names: 'letters',
  chords: 'standard',
  chordNotes: 'file',
  hidden: { R: false, L: false },
  lanes: false,
  duplicates: false,
  staff: false,
  caption: null,
  zoom: null,
  ...more,
});

const params = (more: Partial<StageLook> = {}, rest: Partial<StageParams> = {}): StageParams => ({
  doc: d,
  plan,
  notation: null,
  look: look(more),
  compact: false,
  link: false,
  ...rest,
});

describe('caption and watermark sizes', () => {
  it.each([
    // W, compact, F
    [960, false, 20],
    [1920, false, 27],
    [300, false, 11],
    [540, true, 16.875],
    [1080, true, 33.75],
    [300, true, 16],
    [2000, true, 40],
  ])('W %d compact %s → F %d', (W, compact, F) => {
    expect(captionFontSize(W, compact)).toBeCloseTo(F, 10);
  });

  it.each([
    [{ title: 'Waltz', site: 'me.example' }, 52],
    [{ title: 'Waltz', site: '' }, 34],
    [{ title: '', site: 'me.example' }, 34],
    [{ title: '', site: '' }, 0],
    [null, 0],
  ])('band of %j at 960 wide is %d px', (caption, h) => {
    expect(captionBandHeight(960, false, caption)).toBeCloseTo(h, 10);
  });

  it('a 960 × 540 video frame has a 26 px watermark band', () => {
    expect(watermarkBandHeight(960, false)).toBeCloseTo(26, 10);
  });
});

describe('staffStripHeight', () => {
  it.each([
    [540, 1, 162],
    [1000, 1, 210],
    [300, 1, 120],
    [200, 1, 90],
    [1000, 1.5, 315],
  ])('H %d, s %d → %d', (H, s, h) => {
    expect(staffStripHeight(H, s)).toBeCloseTo(h, 10);
  });
});

describe('stageLayout', () => {
  it.each([
    ['narrower than 72 px', 71, 400],
    ['too low for 40 px', 400, 71],
  ])('%s: no instrument area', (_name, W, H) => {
    const l = stageLayout(W, H, params());
    expect(l.area).toBeNull();
    expect(l.inst).toBeNull();
  });

  it('72 × 72 still has an area', () => {
    expect(stageLayout(72, 72, params()).area).toEqual({ x: 16, y: 16, w: 40, h: 40 });
  });

  it('the caption takes space at the top on the screen, the watermark only in video frames', () => {
    const caption = { title: 'Waltz', site: 'me.example' };
    const screen = stageLayout(960, 540, params({ caption }));
    expect(screen.bottom).toBe(0);
    expect(screen.full).toEqual({ x: 16, y: 68, w: 928, h: 540 - 52 - 32 });
    const video = stageLayout(960, 540, params({ caption }, { link: true }));
    expect(video.bottom).toBeCloseTo(26, 10);
    expect(video.full.y).toBe(68);
    expect(video.full.h).toBeCloseTo(540 - 26 - 52 - 32, 10);
  });

  it('the staff stays off until the strip is drawn', () => {
    expect(stageLayout(1280, 700, params({ staff: true })).staffH).toBe(0);
  });

  it('with lanes, a wide instrument in a full of 600 px or more is narrowed by 110 px on both sides', () => {
    // 632 × 800 → full 600 × 768: the instrument fills the width, so its cases touch the margins.
    const wide = stageLayout(632, 800, params({ lanes: true }));
    expect(wide.area).toEqual({ x: 126, y: 16, w: 380, h: 768 });
    const narrow = stageLayout(631, 800, params({ lanes: true }));
    expect(narrow.area).toEqual(narrow.full);
    const noLanes = stageLayout(632, 800, params({ lanes: false }));
    expect(noLanes.area).toEqual(noLanes.full);
  });

  it('with lanes, an instrument that already leaves room beside it keeps the full area', () => {
    // Tall and wide: the instrument is height-bound and sits well inside.
    const l = stageLayout(3000, 300, params({ lanes: true }));
    expect(l.area).toEqual(l.full);
  });

  it.each([['button', button], ['piano', piano]] as const)('inst spans both cases (%s), the same in both views', (_n, instrument) => {
    const p = { ...params(), doc: { instrument } };
    const front = stageLayout(1280, 600, p);
    const player = stageLayout(1280, 600, { ...p, look: look({ view: 'player' }) });
    const cases = layoutInstrument(instrument.rightHand, instrument.leftHand, front.area!, 'front');
    expect(front.inst!.x).toBeCloseTo(cases.trebleCase.x, 9);
    expect(front.inst!.x + front.inst!.w).toBeCloseTo(cases.bassCase.x + cases.bassCase.w, 9);
    expect(front.inst!.y).toBeCloseTo(cases.trebleCase.y, 9);
    expect(front.inst!.h).toBeCloseTo(cases.trebleCase.h, 9);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(player.inst![k]).toBeCloseTo(front.inst![k], 9);
  });
});

describe('zoomFrame', () => {
  const box = { x: 100, y: 50, w: 800, h: 200 };
  it.each([
    // aspect, zoom, frame
    [2, { x: 0.5, y: 0.5, w: 0.4 }, { x: 340, y: 70, w: 320, h: 160 }],
    // limited by the box height
    [2, { x: 0.5, y: 0.5, w: 0.9 }, { x: 300, y: 50, w: 400, h: 200 }],
    // limited by the box width
    [8, { x: 0.5, y: 0.5, w: 2 }, { x: 100, y: 100, w: 800, h: 100 }],
    // clamped into the box at a corner
    [2, { x: 0, y: 1, w: 0.4 }, { x: 100, y: 90, w: 320, h: 160 }],
    [2, { x: 1, y: 0, w: 0.4 }, { x: 580, y: 50, w: 320, h: 160 }],
  ])('aspect %d, %j', (aspect, zoom, want) => {
    const f = zoomFrame(aspect, box, zoom);
    for (const k of ['x', 'y', 'w', 'h'] as const) expect(f[k]).toBeCloseTo(want[k], 9);
  });
});

describe('zoomedArea', () => {
  it.each([
    [{ x: 0.5, y: 0.5, w: 0.4 }],
    [{ x: 0.1, y: 0.9, w: 0.3 }],
    [{ x: 0.8, y: 0.2, w: 0.7 }],
  ])('maps the zoom frame of %j exactly onto the area', (zoom) => {
    const area = { x: 16, y: 16, w: 1248, h: 500 };
    const box = { x: 60, y: 40, w: 1160, h: 450 };
    const f = zoomFrame(area.w / area.h, box, zoom);
    const z = zoomedArea(area, box, zoom);
    // Laying out in z scales the area by k about its centre and shifts it; the frame must land on the area.
    const k = z.w / area.w;
    const map = (x: number, y: number) => ({ x: z.x + (x - area.x) * k, y: z.y + (y - area.y) * k });
    const a = map(f.x, f.y);
    const b = map(f.x + f.w, f.y + f.h);
    expect(a.x).toBeCloseTo(area.x, 9);
    expect(a.y).toBeCloseTo(area.y, 9);
    expect(b.x).toBeCloseTo(area.x + area.w, 9);
    expect(b.y).toBeCloseTo(area.y + area.h, 9);
  });
});

function renderers(): StageRenderers {
  return {
    background: new StageBackground((w, h) => new FakeCanvas(w, h)),
    instrument: new InstrumentRenderer({ createCanvas: (w, h) => new FakeCanvas(w, h) }),
    lanes: new LanesRenderer(),
  };
}

function compose(W: number, H: number, p: StageParams, now = 0.1) {
  const ctx = new FakeCanvasContext();
  const r = renderers();
  composeStage(asContext(ctx), W, H, now, 'ready', p, r);
  return ctx;
}

/** The instrument's pictures: every copied picture after the background. */
const pictures = (ctx: FakeCanvasContext) => ctx.ops.slice(1).filter((o) => o.op === 'drawImage');
/** Texts as they land on the stage: those in a copied picture where it is copied. */
const texts = (ctx: FakeCanvasContext): unknown[] =>
  ctx.ops.flatMap((o) =>
    o.op === 'fillText' ? [o.args[0]] : o.op === 'drawImage' && o.args[0] instanceof FakeCanvas ? texts(o.args[0].ctx) : [],
  );
const textOp = (ctx: FakeCanvasContext, text: string): PaintOp | undefined => {
  for (const o of ctx.ops) {
    if (o.op === 'fillText' && o.args[0] === text) return o;
    const inner = o.op === 'drawImage' && o.args[0] instanceof FakeCanvas ? textOp(o.args[0].ctx, text) : undefined;
    if (inner) return inner;
  }
  return undefined;
};

describe('composeStage', () => {
  it('the background is a radial gradient over the whole canvas, squeezed to an ellipse', () => {
    const ctx = new FakeCanvasContext();
    drawStageBackground(asContext(ctx), 1200, 600);
    const first = ctx.ops[0];
    expect(first.op).toBe('fillRect');
    const g = first.fillStyle as FakeGradient;
    expect(g.kind).toBe('radial');
    expect(g.stops).toEqual([[0, '#3a2a24'], [0.55, '#1a1412'], [1, '#0d0b0a']]);
    // The rectangle, through the transform it was painted in, covers the canvas.
    const [x, y, w, h] = first.args as number[];
    const [a, , , dd, e, f] = first.transform;
    expect(a * x + e).toBeCloseTo(0, 9);
    expect(dd * y + f).toBeCloseTo(0, 9);
    expect(a * (x + w) + e).toBeCloseTo(1200, 9);
    expect(dd * (y + h) + f).toBeCloseTo(600, 9);
    // Centre at (W / 2, 0.4 H), radius 0.75 of the larger side.
    expect(g.args).toEqual([0, 0, 0, 0, 0, 900]);
    expect([e, f, dd]).toEqual([600, 240, 0.5]);
  });

  it('composeStage copies the background picture first, built once per size and scale', () => {
    const r = renderers();
    const frame = (W: number, H: number, scale = 1) => {
      const ctx = new FakeCanvasContext();
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      composeStage(asContext(ctx), W, H, 0.1, 'ready', params(), r);
      return ctx;
    };
    const ctx = frame(1200, 600);
    const first = ctx.ops[0];
    expect(first.op).toBe('drawImage');
    expect(first.args.slice(1)).toEqual([0, 0, 1200, 600]);
    const picture = first.args[0] as FakeCanvas;
    expect([picture.width, picture.height]).toEqual([1200, 600]);
    expect((picture.ctx.ops[0].fillStyle as FakeGradient).kind).toBe('radial');
    frame(1200, 600);
    expect(r.background.builds).toBe(1);
    const sharp = frame(1200, 600, 2).ops[0].args[0] as FakeCanvas;
    expect([sharp.width, sharp.height]).toEqual([2400, 1200]);
    frame(1200, 600, 2);
    frame(1200, 600);
    expect(r.background.builds).toBe(2);
  });

  it.each([
    ['lands pixel for pixel on the whole canvas: copied', 1920, 1080, 2, 'copy'],
    ['is a pixel narrower than the canvas: blended', 1921, 1080, 2, 'source-over'],
    ['is drawn at another scale than its pixels: blended', 1920, 1080, 1.5, 'source-over'],
  ])('a background picture that %s', (_name, width, height, scale, composite) => {
    const ctx = new FakeCanvas(width, height).getContext('2d')!;
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    composeStage(asContext(ctx), 960, 540, 0.1, 'ready', params({ lanes: true }, { link: true }), renderers());
    expect(ctx.ops[0]).toMatchObject({ op: 'drawImage', composite });
    // Whatever follows is blended as usual.
    expect(ctx.ops.slice(1).every((o) => o.composite === 'source-over')).toBe(true);
  });

  describe('the instrument at rest in the background picture', () => {
    // The body's and boards' pictures (and their tiles) that the renderers hold.
    const instrumentPictures = (r: StageRenderers): Set<unknown> => {
      const layers = [
        ...r.instrument.bodyLayer.layersOf(button),
        ...r.instrument.boardLayer.layersOf(button.rightHand),
        ...r.instrument.boardLayer.layersOf(button.leftHand),
      ];
      return new Set(layers.flatMap((l) => [l.canvas, ...(l.tiles ?? []).map((t) => t.canvas)]));
    };
    const frames = (width: number, more: Partial<StageLook>, scale = 2) => {
      const r = renderers();
      const shots = [0.05, 0.1, 0.6].map((now) => {
        const ctx = new FakeCanvas(width, 1080).getContext('2d')!;
        ctx.setTransform(scale, 0, 0, scale, 0, 0);
        composeStage(asContext(ctx), 960, 540, now, 'ready', params(more, { link: true }), r);
        return ctx;
      });
      const kept = instrumentPictures(r);
      const copied = (ctx: FakeCanvasContext) => ctx.ops.filter((o) => o.op === 'drawImage' && kept.has(o.args[0]));
      return { r, shots, copied, picture: (ctx: FakeCanvasContext) => (ctx.ops[0].args[0] as FakeCanvas).ctx };
    };

    it('is painted once where the picture lands pixel for pixel; frames draw only the lit buttons', () => {
      const { r, shots, copied, picture } = frames(1920, { lanes: false });
      for (const ctx of shots) expect(copied(ctx)).toHaveLength(0);
      expect(copied(picture(shots[0])).length).toBeGreaterThan(0);
      expect(r.background.builds).toBe(1);
      // The lit buttons of the plan are drawn in the frame itself.
      expect(shots[1].ops.some((o) => o.op === 'fill' && o.args.length === 0 || o.op === 'fillText')).toBe(true);
    });

    it('with lanes, goes over the bars again in each frame inside the lanes\' strips only', () => {
      const { r, shots, copied, picture } = frames(1920, { lanes: true });
      const layout = stageLayout(960, 540, params({ lanes: true }, { link: true }));
      const strips = r.lanes.barRects(button, layout.area!, layout.full, { view: 'front', hidden: { R: false, L: false } });
      expect(strips).toHaveLength(2);
      for (const ctx of shots) {
        const inFrame = copied(ctx);
        expect(inFrame.length).toBeGreaterThan(0);
        expect(inFrame.every((o) => o.clipped)).toBe(true);
        // The clip: each strip grown to whole device pixels.
        const body = ctx.calls.findIndex((c) => c.name === 'drawImage' && inFrame.some((o) => o.args[0] === c.args[0]));
        const clip = ctx.calls.slice(0, body).map((c) => c.name).lastIndexOf('clip');
        const rects = ctx.calls.slice(0, clip).filter((c) => c.name === 'rect').slice(-2).map((c) => c.args as number[]);
        rects.forEach(([x, y, w, h], i) => {
          for (const v of [x, y, x + w, y + h]) expect(Number.isInteger(v * 2)).toBe(true);
          expect(x).toBeLessThanOrEqual(strips[i].x);
          expect(x + w).toBeGreaterThanOrEqual(strips[i].x + strips[i].w);
          expect(x + w - (strips[i].x + strips[i].w)).toBeLessThan(0.5);
        });
      }
      const pic = picture(shots[0]);
      expect(pic.calls.some((c) => c.name === 'clip' && c.args[0] === 'evenodd')).toBe(true);
      expect(copied(pic).length).toBeGreaterThan(0);
    });

    it.each([
      ['a canvas a pixel wider than the frame', 1921, {}, 2],
      ['a scale that is not the canvas\'s', 1920, {}, 1.5],
      ['a zoom', 1920, { zoom: { x: 0.5, y: 0.5, w: 0.4 } }, 2],
    ])('is drawn in every frame with %s', (_name, width, more, scale) => {
      const { shots, copied, picture } = frames(width, { lanes: true, ...more }, scale);
      for (const ctx of shots) expect(copied(ctx).length).toBeGreaterThan(0);
      expect(copied(picture(shots[0]))).toHaveLength(0);
    });
  });

  it('the staff strip\'s shade and lines are painted once, in the background picture', () => {
    vi.stubGlobal('document', loadedFonts());
    const r = renderers();
    const p = params({ staff: true }, { notation: staffModel() });
    const area = (ctx: FakeCanvasContext) => ctx.ops.filter((o) => o.fillStyle === StaffPalette.area).length;
    for (const now of [0, 0.5, 1]) {
      const ctx = new FakeCanvasContext();
      composeStage(asContext(ctx), 960, 540, now, 'ready', p, r);
      expect(area(ctx)).toBe(0);
      expect(area((ctx.ops[0].args[0] as FakeCanvas).ctx)).toBe(1);
      expect(texts(ctx)).toContain(MusicGlyphs.gClef);
    }
    expect(r.background.builds).toBe(1);
    vi.unstubAllGlobals();
  });

  it('a canvas too small for the instrument still gets background, caption and watermark', () => {
    const ctx = compose(60, 400, params({ caption: { title: 'T', site: 'S' }, lanes: true }, { link: true }));
    expect(pictures(ctx)).toHaveLength(0);
    expect(texts(ctx)).toEqual(['T', 'S', siteDomain]);
  });

  it('draws the caption band and the watermark where nothing else reaches', () => {
    const ctx = compose(960, 540, params({ caption: { title: 'Waltz', site: 'me.example' } }, { link: true }));
    const band = (c: FakeCanvasContext) => c.ops.some((o) => o.op === 'fillRect' && o.fillStyle === 'rgba(0, 0, 0, 0.55)');
    // Nothing drawn later reaches the bands: they are painted once, in the background picture.
    expect(band(ctx)).toBe(false);
    expect(band((ctx.ops[0].args[0] as FakeCanvas).ctx)).toBe(true);
    const title = textOp(ctx, 'Waltz')!;
    expect(title.font).toBe('600 20px system-ui, -apple-system, sans-serif');
    expect(title.args.slice(1)).toEqual([480, 19]);
    expect(textOp(ctx, 'me.example')!.args.slice(1)).toEqual([480, 39]);
    const mark = textOp(ctx, siteDomain)!;
    expect(mark.font).toBe('13px system-ui, -apple-system, sans-serif');
    expect(mark.args.slice(1)).toEqual([480, 527]);
  });

  it('a caption with only a site line puts it in the middle of its band', () => {
    const ctx = compose(960, 540, params({ caption: { title: '', site: 'me.example' } }));
    const site = textOp(ctx, 'me.example')!;
    expect(site.args.slice(1)).toEqual([480, 17]);
    expect(site.font).toBe('12.4px system-ui, -apple-system, sans-serif');
  });

  it('no watermark on the screen', () => {
    expect(texts(compose(960, 540, params()))).not.toContain(siteDomain);
  });

  it('with a zoom, the instrument is clipped to the area and drawn enlarged', () => {
    const plain = compose(1280, 600, params());
    const zoomed = compose(1280, 600, params({ zoom: { x: 0.5, y: 0.5, w: 0.4 } }));
    expect(zoomed.calls.some((c) => c.name === 'clip')).toBe(true);
    const images = pictures(zoomed);
    expect(images.length).toBeGreaterThan(0);
    expect(images.every((o) => o.clipped)).toBe(true);
    expect(pictures(plain).every((o) => !o.clipped)).toBe(true);
  });

  it('lanes are drawn before the instrument, and only when on', () => {
    const order: string[] = [];
    const r = renderers();
    const lanes = r.lanes.draw.bind(r.lanes);
    const instrument = r.instrument.draw.bind(r.instrument);
    r.lanes.draw = (...a) => (order.push('lanes'), lanes(...a));
    r.instrument.draw = (...a) => (order.push('instrument'), instrument(...a));
    composeStage(asContext(new FakeCanvasContext()), 1280, 600, 0.1, 'ready', params({ lanes: true }), r);
    composeStage(asContext(new FakeCanvasContext()), 1280, 600, 0.1, 'ready', params({ lanes: false }), r);
    expect(order).toEqual(['lanes', 'instrument', 'instrument']);
  });

  it("the lanes' tint is painted into the background picture once, and each frame draws the bars without it", () => {
    const r = renderers();
    const backdrops: unknown[] = [];
    const frames: unknown[] = [];
    const drawBackdrop = r.lanes.drawBackdrop.bind(r.lanes);
    const draw = r.lanes.draw.bind(r.lanes);
    r.lanes.drawBackdrop = (bctx, ...rest) => (backdrops.push(bctx), drawBackdrop(bctx, ...rest));
    r.lanes.draw = (c, i, p, n, a, f, o) => (frames.push(o.backdrop), draw(c, i, p, n, a, f, o));
    const frame = (look: Partial<StageLook>, now: number) =>
      composeStage(asContext(new FakeCanvasContext()), 1280, 600, now, 'ready', params({ lanes: true, ...look }), r);
    frame({}, 0.1);
    frame({}, 0.5);
    frame({}, 0.9);
    expect(r.background.builds).toBe(1);
    expect(backdrops).toHaveLength(1);
    expect((backdrops[0] as FakeCanvasContext).ops.some((o) => o.op === 'fillRect')).toBe(true);
    expect(frames).toEqual([false, false, false]);
    // A hand hidden or another view changes the tint, so the picture is made again.
    frame({ hidden: { R: true, L: false } }, 0.1);
    frame({ view: 'player' }, 0.1);
    expect(r.background.builds).toBe(3);
    // Without lanes the picture holds the background alone.
    frame({ lanes: false }, 0.1);
    expect(backdrops).toHaveLength(3);
  });
});

describe('composeStage after other inputs', () => {
  // What a frame paints, with the copied pictures by their size (a renderer set
  // that has drawn before holds other canvases than a fresh one) and gradients
  // by their geometry and stops.
  const painted = (ctx: FakeCanvasContext): unknown =>
    JSON.parse(JSON.stringify(ctx.ops, (_, v: unknown) => (v instanceof FakeCanvas ? [v.width, v.height] : v)));
  const frame = (r: StageRenderers, W: number, p: StageParams, leftMode: string, scale: number) => {
    const ctx = new FakeCanvasContext();
    ctx.setTransform(scale, 0, 0, scale, 0, 0);
    composeStage(asContext(ctx), W, 600, 0.1, leftMode, p, r);
    return painted(ctx);
  };
  const base = { W: 1280, p: params({ lanes: true }), leftMode: 'ready', scale: 1 };
  type Frame = typeof base;
  const lookWith = (more: Partial<StageLook>): Partial<Frame> => ({ p: params({ lanes: true, ...more }) });

  it.each<[string, Partial<Frame>]>([
    ['a narrower stage', { W: 1000 }],
    ['another device scale', { scale: 2 }],
    ['another left-hand mode', { leftMode: 'other' }],
    ['a hidden hand', lookWith({ hidden: { R: true, L: false } })],
    ['the player view', lookWith({ view: 'player' })],
    ['finger labels', lookWith({ labels: 'finger' })],
    ['no lanes', lookWith({ lanes: false })],
    ['duplicates marked', lookWith({ duplicates: true })],
    ['a zoom', lookWith({ zoom: { x: 0.3, y: 0.5, w: 0.5 } })],
    ['a caption', lookWith({ caption: { title: 'Title', site: 'site' } })],
    ['video frames', { p: params({ lanes: true }, { link: true }) }],
    ['another instrument', { p: params({ lanes: true }, { doc: { instrument: piano } }) }],
  ])('%s draws what a fresh renderer set draws', (_, change) => {
    const next = { ...base, ...change };
    const warm = renderers();
    frame(warm, base.W, base.p, base.leftMode, base.scale);
    expect(frame(warm, next.W, next.p, next.leftMode, next.scale)).toEqual(frame(renderers(), next.W, next.p, next.leftMode, next.scale));
  });

  it.each<[string, (l: StageLook) => void]>([
    ['a hand hidden', (l) => ((l.hidden as Record<string, boolean>).R = true)],
    ['the zoom moved', (l) => l.zoom && (l.zoom.x = 0.7)],
    ['the labels', (l) => (l.labels = 'finger')],
  ])('a look changed in place (%s) is seen on the next frame', (_, change) => {
    const p = params({ lanes: true, hidden: { R: false, L: false }, zoom: { x: 0.3, y: 0.5, w: 0.5 } });
    const warm = renderers();
    frame(warm, 1280, p, 'ready', 1);
    change(p.look);
    expect(frame(warm, 1280, p, 'ready', 1)).toEqual(frame(renderers(), 1280, p, 'ready', 1));
  });
});
