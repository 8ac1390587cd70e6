import { describe, expect, it } from 'vitest';
import { drawButtonDisc, drawKey } from './buttons';
import type { KeyRect } from './geometry';
import { InstrumentPalette } from './palette';
import { FakeCanvasContext, asContext } from '../testing/fake-context';
import type { FakeGradient } from '../testing/fake-context';

type Disc = [cx: number, cy: number, r: number, colours: [string, string, string]];

// The disc's own gradient: the first radial fill.
function discGradient([cx, cy, r, colours]: Disc, lit: boolean): Pick<FakeGradient, 'kind' | 'args' | 'stops'> {
  const ctx = new FakeCanvasContext();
  drawButtonDisc(asContext(ctx), cx, cy, r, colours, lit ? { glow: colours[1] } : {});
  const fill = ctx.ops.find((o) => o.op === 'fill' && (o.fillStyle as FakeGradient).kind === 'radial');
  const g = fill!.fillStyle as FakeGradient;
  return { kind: g.kind, args: [...g.args], stops: [...g.stops] };
}

describe('lit discs drawn again', () => {
  const red: [string, string, string] = ['#ff8080', '#e5484d', '#800000'];
  const blue: [string, string, string] = ['#80c0ff', '#3d8fe0', '#002080'];
  const first: Disc = [100, 50, 12, red];
  it.each<[string, Disc]>([
    ['the same disc', first],
    ['moved across', [101, 50, 12, red]],
    ['moved down', [100, 49.5, 12, red]],
    ['larger', [100, 50, 13, red]],
    ['in another colour', [100, 50, 12, blue]],
  ])('%s has the gradient a first drawing gives', (_, disc) => {
    discGradient(first, true);
    expect(discGradient(disc, true)).toEqual(discGradient(disc, false));
  });
});

describe('lit keys drawn again', () => {
  const white: KeyRect = Object.freeze({ x: 10, y: 20, w: 60, h: 8, front: 70 });
  const black: KeyRect = Object.freeze({ x: 10, y: 24, w: 37, h: 5, front: 47 });
  const gradientOf = (k: KeyRect, isBlack: boolean, colour: string) => {
    const ctx = new FakeCanvasContext();
    drawKey(asContext(ctx), k, isBlack, InstrumentPalette, colour);
    const g = ctx.ops.find((o) => o.op === 'fill')!.fillStyle as FakeGradient;
    return { kind: g.kind, args: [...g.args], stops: [...g.stops] };
  };
  it.each<[string, KeyRect, boolean, string]>([
    ['the same key', white, false, '#3d8fe0'],
    ['another colour', white, false, '#e5484d'],
    ['as a black key', white, true, '#3d8fe0'],
    ['another key', black, true, '#3d8fe0'],
  ])('%s has the gradient a first drawing gives', (_, k, isBlack, colour) => {
    gradientOf(white, false, '#3d8fe0');
    expect(gradientOf(k, isBlack, colour)).toEqual(gradientOf({ ...k }, isBlack, colour));
  });
});
