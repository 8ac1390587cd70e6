import { describe, expect, it } from 'vitest';
import { drawButtonDisc } from './buttons';
import { GlowSprites } from './glow';
import { FakeCanvas, FakeCanvasContext, asContext } from '../testing/fake-context';

const colours = ['#ffffff', '#3d8fe0', '#000000'] as const;

function setup() {
  const made: FakeCanvas[] = [];
  const sprites = new GlowSprites((w, h) => {
    const c = new FakeCanvas(w, h);
    made.push(c);
    return c;
  });
  return { sprites, made };
}

function stage(scale: number): FakeCanvasContext {
  const ctx = new FakeCanvasContext();
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  return ctx;
}

describe('glow halos', () => {
  it.each([1, 2])('at scale %s the halo is the shadow a disc would cast, centred on the disc', (scale) => {
    const { sprites, made } = setup();
    const ctx = stage(scale);
    drawButtonDisc(asContext(ctx), 100.3, 50.7, 10, colours, { glow: '#3d8fe0', scale, sprites });
    expect(made).toHaveLength(1);
    const halo = made[0].ctx.ops.find((o) => o.op === 'fill')!;
    expect(halo.shadowColor).toBe('#3d8fe0');
    expect(halo.shadowBlur).toBeCloseTo(12 * scale);
    // The shape is thrown off the sprite; its shadow lands on the sprite's middle.
    const arc = made[0].ctx.calls.find((c) => c.name === 'arc')!.args as number[];
    const half = made[0].width / 2;
    expect(arc[0] + halo.shadowOffsetX).toBeCloseTo(half);
    expect(arc[1]).toBeCloseTo(half);
    expect(arc[2]).toBeCloseTo(10 * scale);
    // Wide enough for the blur to fade out.
    expect(half).toBeGreaterThanOrEqual(10 * scale + 1.5 * 12 * scale);

    const [copy, disc] = ctx.ops;
    expect(copy.op).toBe('drawImage');
    const [, x, y, w, h] = copy.args as number[];
    // Centred within half a device pixel, and placed on whole device pixels.
    expect(Math.abs(x + w / 2 - 100.3)).toBeLessThanOrEqual(0.5 / scale + 1e-9);
    expect(Math.abs(y + h / 2 - 50.7)).toBeLessThanOrEqual(0.5 / scale + 1e-9);
    expect(x * scale).toBeCloseTo(Math.round(x * scale), 9);
    expect(y * scale).toBeCloseTo(Math.round(y * scale), 9);
    expect([w * scale, h * scale]).toEqual([made[0].width, made[0].height]);
    // The disc itself is drawn without a shadow, after its halo.
    expect(disc.op).toBe('fill');
    expect(disc.shadowBlur).toBe(0);
    expect(ctx.shadowBlur).toBe(0);
  });

  it('a halo is drawn once per colour, size and scale', () => {
    const { sprites, made } = setup();
    const draw = (glow: string, r: number, scale: number) =>
      drawButtonDisc(asContext(stage(scale)), 40, 40, r, colours, { glow, scale, sprites });
    for (let i = 0; i < 3; i++) {
      draw('#3d8fe0', 10, 1);
      draw('#3d8fe0', 10, 2);
      draw('#24b07a', 10, 1);
      draw('#24b07a', 12, 1);
    }
    expect(sprites.builds).toBe(4);
    expect(made).toHaveLength(4);
  });

  it('without a canvas for the halo the disc casts its own glow', () => {
    const sprites = new GlowSprites(() => null);
    const ctx = stage(2);
    drawButtonDisc(asContext(ctx), 40, 40, 10, colours, { glow: '#e5484d', scale: 2, sprites });
    const disc = ctx.ops.find((o) => o.op === 'fill')!;
    expect(ctx.count('drawImage')).toBe(0);
    expect([disc.shadowColor, disc.shadowBlur]).toEqual(['#e5484d', 24]);
    expect(ctx.shadowBlur).toBe(0);
  });

  it.each([
    ['zero radius', 0, 1],
    ['negative radius', -4, 1],
    ['radius not finite', Number.POSITIVE_INFINITY, 1],
    ['scale not finite', 10, Number.NaN],
    ['a halo larger than any screen', 5000, 1],
  ])('%s: nothing is built and nothing throws', (_, r, scale) => {
    const { sprites, made } = setup();
    expect(sprites.get('#3d8fe0', r, 1.2 * r * scale, scale)).toBeNull();
    expect(made).toHaveLength(0);
  });
});

describe('halos asked for again', () => {
  // colour, radius, blur, scale
  const first = ['#3d8fe0', 10, 12, 1] as const;
  it.each<[string, readonly [string, number, number, number], boolean]>([
    ['the same halo', first, true],
    ['another colour', ['#e5484d', 10, 12, 1], false],
    ['another radius', ['#3d8fe0', 11, 12, 1], false],
    ['another blur', ['#3d8fe0', 10, 13, 1], false],
    ['another scale', ['#3d8fe0', 10, 12, 2], false],
  ])('%s after many others: the one held for its inputs', (_, again, same) => {
    const { sprites } = setup();
    const a = sprites.get(...first);
    // More than the few kept at hand, so that the first is looked up by its key.
    for (let i = 0; i < 20; i++) sprites.get('#24b07a', 5 + i, 6, 1);
    const b = sprites.get(...again);
    expect(b === a).toBe(same);
    expect(sprites.get(...again)).toBe(b);
    expect(sprites.get(...first)).toBe(a);
  });
});
