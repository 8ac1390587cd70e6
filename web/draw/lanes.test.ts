import { describe, expect, it } from 'vitest';
import type { Hand } from '../format';
import { makeButtonAccordion } from '../instrument';
import { LanesRenderer, firstPressFrom } from './lanes';
import type { LanesDrawOptions } from './lanes';
import { boardFlip, layoutBoard, layoutInstrument } from './geometry';
import { FakeCanvasContext, asContext } from '../testing/fake-context';
import type { PaintOp } from '../testing/fake-context';

describe('firstPressFrom', () => {
  const presses = [0, 1, 1, 2, 5].map((start) => ({ start }));
  it.each([
    [-1, 0], [0, 0], [0.5, 1], [1, 1], [1.5, 3], [2, 3], [4.9, 4], [5, 4], [5.1, 5], [100, 5],
  ])('t = %d → %d', (t, want) => {
    expect(firstPressFrom(presses, t)).toBe(want);
  });
  it('an empty list gives 0', () => {
    expect(firstPressFrom([], 3)).toBe(0);
  });
});

const inst = makeButtonAccordion('B');
const area = { x: 400, y: 300, w: 1000, h: 400 };
const full = { x: 0, y: 0, w: 1800, h: 1000 };

type P = { hand: Hand; button: string; finger: number | null; fingerHidden: boolean; start: number; end: number };
const press = (hand: Hand, button: string, start: number, end: number, finger: number | null = 2, fingerHidden = false): P =>
  ({ hand, button, start, end, finger, fingerHidden });

const options = (more: Partial<LanesDrawOptions> = {}): LanesDrawOptions => ({
  view: 'front',
  labels: 'finger',
  hidden: { R: false, L: false },
  window: 3,
  maxPress: 10,
  leftModeAt: () => 'ready',
  ...more,
});

function draw(presses: P[], now: number, more: Partial<LanesDrawOptions> = {}, f = full) {
  const ctx = new FakeCanvasContext();
  new LanesRenderer().draw(asContext(ctx), inst, presses, now, area, f, options(more));
  return ctx;
}

/** Bars are the path fills; the lane tint and edge are rectangles. */
const bars = (ctx: FakeCanvasContext): PaintOp[] => ctx.ops.filter((o) => o.op === 'fill');
const barRect = (ctx: FakeCanvasContext, i: number) => {
  const fills = ctx.calls.filter((c) => c.name === 'moveTo' || c.name === 'arcTo');
  // moveTo(x + r, y), then arcTo(x + w, y, x + w, y + h, r)
  const move = fills.filter((c) => c.name === 'moveTo')[i].args as number[];
  const arc = fills.filter((c) => c.name === 'arcTo')[i * 4].args as number[];
  const r = arc[4];
  return { x: move[0] - r, y: move[1], w: arc[0] - (move[0] - r), h: arc[3] - arc[1] };
};

function rightEdge(view: 'front' | 'player') {
  const l = layoutInstrument(inst.rightHand, inst.leftHand, area, view);
  const bl = layoutBoard(inst.rightHand, l.right, boardFlip('R', view));
  return { bl, l };
}

describe('LanesRenderer', () => {
  const { bl } = rightEdge('front');
  const e = bl.board.x; // the right hand's lane goes left in the front view
  const k = (e - full.x) / 3;

  it('a sounding press starts at the board edge, shrinks as it plays and is drawn at 95 %', () => {
    const ctx = draw([press('R', 'R-r2-c5', 9.5, 11)], 10);
    const b = barRect(ctx, 0);
    expect(b.x).toBeCloseTo(e - k);
    expect(b.w).toBeCloseTo(k - 1);
    expect(bars(ctx)[0].fillStyle).toBe('rgba(61, 143, 224, 0.95)');
    const { cy } = bl.project(inst.rightHand.buttons.find((x) => x.id === 'R-r2-c5')!);
    expect(b.y + b.h / 2).toBeCloseTo(cy);
    expect(b.h).toBeCloseTo(Math.max(4, 0.62 * bl.unit));
  });

  it('a coming press travels towards the board at 70 %', () => {
    const ctx = draw([press('R', 'R-r2-c5', 11, 12)], 10);
    const b = barRect(ctx, 0);
    expect(b.x).toBeCloseTo(e - 2 * k);
    expect(b.w).toBeCloseTo(k - 1);
    expect(bars(ctx)[0].fillStyle).toBe('rgba(61, 143, 224, 0.7)');
  });

  it('a press longer than the window is cut at the window', () => {
    const ctx = draw([press('R', 'R-r2-c5', 10, 30)], 10);
    const b = barRect(ctx, 0);
    expect(b.x).toBeCloseTo(full.x);
    expect(b.w).toBeCloseTo(e - full.x - 1);
  });

  it('finds a long press that began up to maxPress before now, behind many short ones', () => {
    const presses = [press('R', 'R-r1-c0', 1, 9.9)];
    for (let i = 0; i < 50; i++) presses.push(press('R', 'R-r3-c3', 2 + i * 0.1, 2.05 + i * 0.1));
    const ctx = draw(presses, 10, { maxPress: 9 });
    expect(bars(ctx)).toHaveLength(0);
    const ctx2 = draw([press('R', 'R-r1-c0', 1, 10.5), ...presses.slice(1)], 10, { maxPress: 9.5 });
    expect(bars(ctx2)).toHaveLength(1);
  });

  it('stops at the window and skips ended presses and the other hand', () => {
    const ctx = draw([press('R', 'R-r1-c0', 8, 9), press('L', 'L-r2-c3', 10.5, 11), press('R', 'R-r1-c1', 12.9, 14), press('R', 'R-r1-c2', 13.1, 14)], 10);
    const fills = bars(ctx);
    expect(fills.map((o) => o.fillStyle)).toEqual(['rgba(61, 143, 224, 0.7)', 'rgba(240, 160, 32, 0.7)']);
  });

  it('a hidden hand has neither lane nor bars', () => {
    const ctx = draw([press('R', 'R-r2-c5', 10, 11), press('L', 'L-r2-c3', 10, 11)], 10, { hidden: { R: true, L: false } });
    const blue = ctx.ops.filter((o) => String(o.fillStyle).startsWith('rgba(61, 143, 224'));
    expect(blue).toHaveLength(0);
    expect(bars(ctx)).toHaveLength(1);
  });

  it('a hand whose board lies within 24 px of the stage edge has neither', () => {
    const near = { ...full, x: e - 23, w: full.w - (e - 23) };
    const ctx = draw([press('R', 'R-r2-c5', 10, 11)], 10, {}, near);
    expect(ctx.ops.some((o) => o.fillStyle === 'rgba(61, 143, 224, 0.55)')).toBe(false);
    expect(bars(ctx)).toHaveLength(0);
    const far = { ...full, x: e - 24, w: full.w - (e - 24) };
    expect(bars(draw([press('R', 'R-r2-c5', 10, 11)], 10, {}, far))).toHaveLength(1);
  });

  it('draws the lane tint over the case height and the edge line beside the board', () => {
    const { l } = rightEdge('front');
    const ctx = draw([], 10);
    const rects = ctx.ops.filter((o) => o.op === 'fillRect' && String((o.fillStyle as { kind?: string }).kind ?? o.fillStyle).length > 0);
    const edge = rects.find((o) => o.fillStyle === 'rgba(61, 143, 224, 0.55)')!;
    expect(edge.args).toEqual([e - 2, l.trebleCase.y, 2, l.trebleCase.h]);
    // The tint fades from the board to the stage edge, over the whole lane.
    const tint = rects.filter((o) => /^rgba\(61, 143, 224, 0(\.0\d*)?\)$/.test(String(o.fillStyle)));
    const alpha = (o: PaintOp) => Number(/([\d.]+)\)$/.exec(String(o.fillStyle))![1]);
    const [x0, x1] = [Math.min(...tint.map((o) => o.args[0] as number)), Math.max(...tint.map((o) => (o.args[0] as number) + (o.args[2] as number)))];
    expect(x0).toBeCloseTo(full.x);
    expect(x1).toBeCloseTo(e);
    expect(tint.reduce((sum, o) => sum + (o.args[2] as number), 0)).toBeCloseTo(e - full.x);
    for (const o of tint) expect([o.args[1], o.args[3]]).toEqual([l.trebleCase.y, l.trebleCase.h]);
    const byX = [...tint].sort((a, b) => (a.args[0] as number) - (b.args[0] as number));
    expect(alpha(byX[byX.length - 1])).toBeGreaterThan(0.095);
    expect(alpha(byX[0])).toBeLessThan(0.005);
    for (let i = 1; i < byX.length; i++) expect(alpha(byX[i]) - alpha(byX[i - 1])).toBeGreaterThan(0);
    for (let i = 1; i < byX.length; i++) expect(alpha(byX[i]) - alpha(byX[i - 1])).toBeLessThan(0.004);
  });

  it.each([
    ['front', 1, { R: false, L: false }],
    ['player', 2, { R: false, L: false }],
    ['front', 1.5, { R: true, L: false }],
  ] as const)('the backdrop apart and the lanes without it paint what the lanes paint (%s view, scale %s, hidden %j)', (view, scale, hidden) => {
    const presses = [press('R', 'R-r2-c5', 9.5, 11), press('L', 'L-r2-c7', 10.5, 12), press('R', 'R-r3-c6', 11, 11.5)];
    const more = { view, hidden, labels: 'note' };
    const paint = (f: (ctx: FakeCanvasContext, r: LanesRenderer) => void) => {
      const ctx = new FakeCanvasContext();
      ctx.setTransform(scale, 0, 0, scale, 0, 0);
      f(ctx, new LanesRenderer());
      return ctx.ops.map((o) => JSON.stringify([o.op, o.args, o.fillStyle, o.clipped]));
    };
    const together = paint((ctx, r) => r.draw(asContext(ctx), inst, presses, 10, area, full, options(more)));
    const backdrop = paint((ctx, r) => r.drawBackdrop(asContext(ctx), inst, area, full, options(more)));
    const rest = paint((ctx, r) => r.draw(asContext(ctx), inst, presses, 10, area, full, options({ ...more, backdrop: false })));
    expect(backdrop.length).toBe(hidden.R ? 33 : 66);
    expect(rest.length).toBeGreaterThan(0);
    // The same operations; lanes do not overlap, so the backdrops may all go first.
    expect([...backdrop, ...rest].sort()).toEqual([...together].sort());
    expect(rest.some((o) => backdrop.includes(o))).toBe(false);
  });

  it('in the player view the right hand lane goes right', () => {
    const p = rightEdge('player');
    const er = p.bl.board.x + p.bl.board.w;
    const kr = (full.x + full.w - er) / 3;
    const ctx = draw([press('R', 'R-r2-c5', 11, 12)], 10, { view: 'player' });
    const b = barRect(ctx, 0);
    expect(b.x).toBeCloseTo(er + kr);
    expect(b.w).toBeCloseTo(kr - 1);
  });

  it('a press on a button the board lacks is skipped without effect on the others', () => {
    const good = [press('R', 'R-r2-c5', 10.5, 11), press('R', 'R-r3-c4', 11, 12)];
    const a = draw(good, 10);
    const b = draw([good[0], press('R', 'R-r9-c99', 10.7, 12), good[1]], 10);
    expect(b.ops.map((o) => [o.op, o.args])).toEqual(a.ops.map((o) => [o.op, o.args]));
  });

  it.each([
    ['finger shown', 'finger', press('R', 'R-r2-c5', 10, 12, 4), '4'],
    ['finger hidden', 'finger', press('R', 'R-r2-c5', 10, 12, 4, true), undefined],
    ['no finger', 'finger', press('R', 'R-r2-c5', 10, 12, null), undefined],
    ['note name', 'note', press('R', 'R-r1-c0', 10, 12), 'F3'],
    ['no labels', 'none', press('R', 'R-r2-c5', 10, 12, 4), undefined],
    ['a bar of 3 px', 'finger', press('R', 'R-r2-c5', 10, 10.001, 4), undefined],
  ])('bar text: %s', (_n, labels, p, want) => {
    const ctx = draw([p], 10, { labels });
    const texts = ctx.ops.filter((o) => o.op === 'fillText');
    if (want === undefined) {
      expect(texts).toHaveLength(0);
      return;
    }
    expect(texts.map((o) => o.args[0])).toEqual([want]);
    // At the bar's end nearest the board, which is on the right of a lane going left.
    const b = barRect(ctx, 0);
    const size = parseFloat(/([\d.]+)px/.exec(texts[0].font)![1]);
    const w = want.length * size * 0.6; // as the fake measures
    expect(texts[0].args[1]).toBeCloseTo(b.x + b.w - w / 2 - 4);
    expect(texts[0].fillStyle).toBe('#fff');
  });

  it('left-hand names follow the mode in force at the press start', () => {
    const modeAt = (t: number) => (t >= 5 ? 'selective' : 'ready');
    const ctx = draw([press('L', 'L-r3-c0', 4, 6), press('L', 'L-r3-c0', 6, 8)], 4.5, { labels: 'note', octaves: 'scientific', leftModeAt: modeAt, window: 3 });
    expect(ctx.ops.filter((o) => o.op === 'fillText').map((o) => o.args[0])).toEqual(['M', 'C6']);
  });

  it.each([
    ['a window of 0', { window: 0 }],
    ['a window that is not a number', { window: NaN }],
    ['maxPress that is not a number', { maxPress: NaN }],
  ])('%s draws without failing', (_n, more) => {
    expect(() => draw([press('R', 'R-r2-c5', 10, 11)], 10, more)).not.toThrow();
  });

  it('leaves the context as it found it', () => {
    const ctx = draw([press('R', 'R-r2-c5', 10, 11), press('L', 'L-r2-c3', 10, 11)], 10);
    expect(ctx.depth).toBe(0);
  });
});
