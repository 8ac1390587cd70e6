import { describe, expect, it } from 'vitest';
import { drawButtonDisc } from './buttons';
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
