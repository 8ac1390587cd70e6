import { describe, expect, it } from 'vitest';
import { drawFingerBadge, drawFittedLabel, intersectRects, roundedRectPath, textWidth } from './canvas';
import { FakeCanvasContext, asContext } from '../testing/fake-context';

describe('intersectRects', () => {
  const a = { x: 0, y: 0, w: 10, h: 10 };
  it.each([
    ['partial overlap', { x: 5, y: 6, w: 10, h: 10 }, { x: 5, y: 6, w: 5, h: 4 }],
    ['contained', { x: 2, y: 3, w: 4, h: 4 }, { x: 2, y: 3, w: 4, h: 4 }],
    ['containing', { x: -5, y: -5, w: 30, h: 30 }, { x: 0, y: 0, w: 10, h: 10 }],
    ['touching edges only', { x: 10, y: 0, w: 5, h: 5 }, undefined],
    ['apart', { x: 20, y: 20, w: 5, h: 5 }, undefined],
    ['zero height', { x: 2, y: 2, w: 5, h: 0 }, undefined],
    ['negative width', { x: 2, y: 2, w: -5, h: 5 }, undefined],
    ['not a number', { x: NaN, y: 2, w: 5, h: 5 }, undefined],
  ])('%s', (_n, b, want) => {
    expect(intersectRects(a, b)).toEqual(want);
    expect(intersectRects(b, a)).toEqual(want);
  });
});

describe('roundedRectPath', () => {
  it.each([
    ['a usual radius', 4, 4],
    ['a radius beyond half the side', 40, 5],
    ['a negative radius', -3, 0],
    ['a radius that is not a number', NaN, 0],
  ])('traces a closed path with %s', (_n, r, used) => {
    const ctx = new FakeCanvasContext();
    roundedRectPath(asContext(ctx), 0, 0, 20, 10, r);
    const names = ctx.calls.map((c) => c.name);
    expect(names).toEqual(['beginPath', 'moveTo', 'arcTo', 'arcTo', 'arcTo', 'arcTo', 'closePath']);
    expect(ctx.calls.filter((c) => c.name === 'arcTo').map((c) => c.args[4])).toEqual([used, used, used, used]);
  });
});

describe('textWidth', () => {
  it('measures a text once per font, and again in another font', () => {
    const ctx = new FakeCanvasContext();
    let measured = 0;
    const measure = ctx.measureText.bind(ctx);
    ctx.measureText = (t: string) => (measured++, measure(t));
    const width = (font: string, text: string) => {
      ctx.font = font;
      return textWidth(asContext(ctx), font, text);
    };
    const small = width('600 10px x-test', 'C♯4');
    expect(width('600 10px x-test', 'C♯4')).toBe(small);
    expect(measured).toBe(1);
    expect(width('600 20px x-test', 'C♯4')).toBe(2 * small);
    expect(width('600 10px x-test', 'C♯')).toBeLessThan(small);
    expect(measured).toBe(3);
  });
});

describe('drawFittedLabel', () => {
  // The fake measures 0.6 × size per character.
  it.each([
    ['fits at 0.34 unit', 'C4', 20, undefined, 6.8],
    ['shrunk to the width', 'Sol♯5', 20, undefined, 14 / 3],
    ['capped by the maximum size', 'C', 20, 5, 5],
    ['shrunk below 3 px: not drawn', 'Соль♯5', 14.2, undefined, undefined],
    ['too small a unit: not drawn', 'C', 8.5, undefined, undefined],
    ['empty text: not drawn', '', 20, undefined, undefined],
  ])('%s', (_n, text, unit, maxSize, size) => {
    const ctx = new FakeCanvasContext();
    drawFittedLabel(asContext(ctx), text, 50, 40, unit, '#123456', undefined, maxSize);
    const fills = ctx.ops.filter((o) => o.op === 'fillText');
    if (size === undefined) {
      expect(fills).toHaveLength(0);
      return;
    }
    expect(fills).toHaveLength(1);
    expect(fills[0].args).toEqual([text, 50, 40 + 0.02 * unit]);
    expect(fills[0].fillStyle).toBe('#123456');
    const px = parseFloat(/([\d.]+)px/.exec(fills[0].font)![1]);
    expect(px).toBeCloseTo(size, 6);
    expect(fills[0].font).toMatch(/^600 .*px system-ui, -apple-system, sans-serif$/);
  });

  it('a fitted size of 2.9 px is not drawn', () => {
    // 6 characters at 0.34 × 20 = 6.8 px measure 24.48 px; a 10.44 px limit gives 2.84 px.
    const ctx = new FakeCanvasContext();
    drawFittedLabel(asContext(ctx), 'ABCDEF', 0, 0, 20, '#000000', 10.44);
    expect(ctx.count('fillText')).toBe(0);
    drawFittedLabel(asContext(ctx), 'ABCDEF', 0, 0, 20, '#000000', 10.8);
    expect(ctx.count('fillText')).toBe(1);
  });
});

describe('drawFingerBadge', () => {
  it('draws disc, outline and outlined number, and leaves the context as it was', () => {
    const ctx = new FakeCanvasContext();
    ctx.fillStyle = '#abcdef';
    drawFingerBadge(asContext(ctx), 3, '#24b07a', 10, 20, 10);
    expect(ctx.ops.map((o) => o.op)).toEqual(['fill', 'stroke', 'strokeText', 'fillText']);
    expect(ctx.ops[0].fillStyle).toBe('#24b07a');
    expect(ctx.ops[1].lineWidth).toBeCloseTo(2.2);
    expect(ctx.ops[2].lineWidth).toBeCloseTo(2.8);
    expect(ctx.ops[3].args).toEqual(['3', 10, 20.5]);
    expect(ctx.ops[3].fillStyle).toBe('#ffffff');
    expect(ctx.ops[3].font).toMatch(/^800 13px /);
    expect(ctx.depth).toBe(0);
    expect(ctx.fillStyle).toBe('#abcdef');
  });

  it.each([0, -2, NaN])('draws nothing at radius %d', (r) => {
    const ctx = new FakeCanvasContext();
    drawFingerBadge(asContext(ctx), 1, '#000000', 0, 0, r);
    expect(ctx.ops).toHaveLength(0);
  });
});
