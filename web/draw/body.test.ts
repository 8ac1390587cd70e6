import { describe, expect, it } from 'vitest';
import { drawBellows, drawCase, drawScrew } from './body';
import { FakeCanvasContext, asContext } from '../testing/fake-context';
import type { FakeGradient } from '../testing/fake-context';

describe('drawBellows', () => {
  const folds = (ctx: FakeCanvasContext) =>
    ctx.ops.filter((o) => o.op === 'fillRect' && (o.fillStyle as FakeGradient).kind === 'linear' && ['#4a4a4a', '#060606'].includes((o.fillStyle as FakeGradient).stops[0][1]));

  it.each([
    // 6.5 units of bellows: 28 folds of about 0.2 unit
    [{ x: 0, y: 0, w: 65, h: 200 }, 10, 28],
    // a short span still gets ten
    [{ x: 0, y: 0, w: 12, h: 200 }, 10, 10],
    // an odd count is made even
    [{ x: 0, y: 0, w: 7.6 + 2 * 29, h: 50 }, 10, 28],
    // a huge rectangle is bounded
    [{ x: 0, y: 0, w: 1e9, h: 50 }, 1, 2000],
  ])('%o at unit %d has %d folds', (rect, unit, n) => {
    const ctx = new FakeCanvasContext();
    drawBellows(asContext(ctx), rect, unit);
    const f = folds(ctx);
    expect(f).toHaveLength(n);
    expect(f.filter((o) => (o.fillStyle as FakeGradient).stops[0][1] === '#4a4a4a')).toHaveLength(n / 2);
  });

  it('has six screws and four clasps of eight grooves', () => {
    const ctx = new FakeCanvasContext();
    drawBellows(asContext(ctx), { x: 0, y: 0, w: 65, h: 200 }, 10);
    expect(ctx.ops.filter((o) => o.op === 'stroke' && o.strokeStyle === 'rgba(0,0,0,0.6)')).toHaveLength(6);
    expect(ctx.ops.filter((o) => o.op === 'fillRect' && o.fillStyle === 'rgba(0,0,0,0.35)')).toHaveLength(32);
  });

  it.each([
    [{ x: 0, y: 0, w: 0, h: 10 }, 10],
    [{ x: 0, y: 0, w: 10, h: 10 }, 0],
    [{ x: NaN, y: 0, w: 10, h: 10 }, 10],
  ])('draws nothing for %o at unit %d', (rect, unit) => {
    const ctx = new FakeCanvasContext();
    drawBellows(asContext(ctx), rect, unit);
    expect(ctx.ops).toHaveLength(0);
  });
});

describe('drawCase', () => {
  it('casts its shadow once, scaled to device pixels, and leaves no shadow behind', () => {
    const ctx = new FakeCanvasContext();
    drawCase(asContext(ctx), { x: 0, y: 0, w: 100, h: 300 }, 10, 2);
    const shadowed = ctx.ops.filter((o) => o.shadowBlur > 0);
    expect(shadowed).toHaveLength(1);
    expect(shadowed[0].shadowBlur).toBeCloseTo(32);
    expect(ctx.shadowBlur).toBe(0);
    expect(ctx.depth).toBe(0);
  });
});

describe('drawScrew', () => {
  it.each([0, -1, NaN])('draws nothing at radius %d', (r) => {
    const ctx = new FakeCanvasContext();
    drawScrew(asContext(ctx), 5, 5, r);
    expect(ctx.ops).toHaveLength(0);
  });
});
