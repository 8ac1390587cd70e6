import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EngravingModel } from '../notation';
import { asContext, FakeCanvasContext, type PaintOp } from '../testing/fake-context';
import { MusicGlyphs, dynamicText } from './glyphs';
import { drawStaff, staffExtents, staffGeometry, StaffPalette, type StaffGeometry } from './staff';
import { hairpinSpan, registerDots, slurDepth } from './staff-marks';
import { loadedFonts, PPQ, staffModel, type ModelOutline } from '../testing/staff-fixtures';

const rect = { x: 0, y: 0, w: 1060, h: 190 };

afterEach(() => {
  vi.unstubAllGlobals();
});

interface Drawn {
  ctx: FakeCanvasContext;
  g: StaffGeometry;
  model: EngravingModel;
  x: (tick: number) => number;
  y: (hand: 'R' | 'L', step: number) => number;
}

function draw(outline: ModelOutline, seconds = 0, hidden = {}): Drawn {
  vi.stubGlobal('document', loadedFonts());
  const model = staffModel({ barCount: 1, ...outline });
  const ctx = new FakeCanvasContext();
  drawStaff(asContext(ctx), model, seconds, rect, { hidden });
  const g = staffGeometry(model, seconds, rect)!;
  return {
    ctx,
    g,
    model,
    x: (tick) => g.origin + tick * g.Q,
    y: (hand, step) => (hand === 'R' ? g.yR - (step - 30) * (g.a / 2) : g.yL - (step - 18) * (g.a / 2)),
  };
}

const texts = (ctx: FakeCanvasContext, g: string): PaintOp[] => ctx.ops.filter((o) => o.op === 'fillText' && o.args[0] === g);
const curves = (ctx: FakeCanvasContext): number[][] => ctx.calls.filter((c) => c.name === 'quadraticCurveTo').map((c) => c.args as number[]);

describe('slurs', () => {
  it.each([
    [10, 1.6],
    [45, 3],
    [80, 3],
  ])('a slur spanning %s spaces is %s spaces deep', (span, depth) => {
    expect(slurDepth(0, span * 10, 10)).toBeCloseTo(depth * 10, 9);
  });

  it('curves below the notes from just after the first to just before the last', () => {
    const d = draw({ slurs: [{ hand: 'R', from: 0, to: 2 * PPQ, fromStep: 30, toStep: 32, above: false }] });
    const a = d.g.a;
    const [outer, inner] = curves(d.ctx);
    const x1 = d.x(0) + 0.2 * a;
    const x2 = d.x(2 * PPQ) - 0.2 * a;
    const y1 = d.y('R', 30) + 1.1 * a;
    const cy = y1 + Math.min(3 * a, 1.2 * a + 0.04 * (x2 - x1));
    expect(outer).toEqual([(x1 + x2) / 2, cy, x2, d.y('R', 32) + 1.1 * a].map((v) => expect.closeTo(v, 9)));
    expect(inner[1]).toBeCloseTo(cy - 0.24 * a, 9);
    expect(inner.slice(2)).toEqual([expect.closeTo(x1, 9), expect.closeTo(y1, 9)]);
  });

  it('arches above with the higher end as its base', () => {
    const d = draw({ slurs: [{ hand: 'R', from: 0, to: PPQ, fromStep: 30, toStep: 34, above: true }] });
    const [outer] = curves(d.ctx);
    expect(outer[1]).toBeLessThan(d.y('R', 34) - 1.1 * d.g.a);
  });

  it('stays dimmed once its end is past while its start is still on screen', () => {
    const d = draw({ slurs: [{ hand: 'R', from: 0, to: PPQ, fromStep: 30, toStep: 30, above: false }] }, 0.75);
    const fill = d.ctx.ops.find((o) => o.op === 'fill')!;
    expect(fill.globalAlpha).toBe(0.45);
    expect(d.x(0)).toBeGreaterThan(d.g.xL);
  });

  it('skips slurs ending before the window and starting after it', () => {
    const d = draw(
      {
        slurs: [
          { hand: 'R', from: 0, to: PPQ, fromStep: 30, toStep: 30, above: false },
          { hand: 'R', from: 2000 * PPQ, to: 2001 * PPQ, fromStep: 30, toStep: 30, above: false },
          { hand: 'R', from: 990 * PPQ, to: 1010 * PPQ, fromStep: 30, toStep: 30, above: false },
        ],
      },
      500,
    );
    expect(d.ctx.ops.filter((o) => o.op === 'fill')).toHaveLength(1);
  });
});

describe('hint notes', () => {
  it('stands 2.5625 spaces left of a tick with no note', () => {
    const d = draw({ hints: [{ hand: 'R', tick: PPQ, step: 32, alter: 0 }] });
    const a = d.g.a;
    const [p] = texts(d.ctx, MusicGlyphs.parenLeft);
    expect(p.args[1]).toBeCloseTo(d.x(PPQ) - 2.5625 * a, 9);
    expect(p.font).toBe(`${3 * a}px Leland`);
    expect(texts(d.ctx, MusicGlyphs.black)[0].args[1]).toBeCloseTo(d.x(PPQ) - 2.5625 * a + 0.3 * a, 9);
    expect(texts(d.ctx, MusicGlyphs.parenRight)[0].args[1]).toBeCloseTo(d.x(PPQ) - 2.5625 * a + 1.3125 * a, 9);
  });

  it('moves left of the chord and its accidental, and never takes a finger colour', () => {
    const d = draw(
      {
        R: [{ tick: 0, quarters: 1, heads: [{ step: 30, accidental: 1 }], finger: 3 }],
        hints: [{ hand: 'R', tick: 0, step: 32, alter: 0 }],
      },
      0.1,
    );
    const a = d.g.a;
    const [p] = texts(d.ctx, MusicGlyphs.parenLeft);
    expect(p.args[1]).toBeCloseTo(d.x(0) - 0.65 * a - a * (0.25 + 0.976) - 0.3 * a - 1.6125 * a, 9);
    const hintHead = texts(d.ctx, MusicGlyphs.black).find((o) => o.font.startsWith(`${3 * a}px`))!;
    expect(hintHead.fillStyle).toBe(StaffPalette.ink);
  });
});

describe('bellows, registers and labels', () => {
  it.each([
    ['push: an angle pointing right', 'push', [[-3.5, -6.5], [3.5, 0], [-3.5, 6.5]]],
    ['pull: a bar with a drop at its right end', 'pull', [[-5.5, -6], [3.5, -6], [3.5, 7]]],
  ])('%s', (_name, dir, points) => {
    const d = draw({ bellows: [{ tick: PPQ, dir }] });
    const bx = d.x(PPQ);
    const by = d.g.yR - 5.8 * d.g.a;
    const path = d.ctx.calls.filter((c) => c.name === 'moveTo' || c.name === 'lineTo').map((c) => c.args as number[]);
    expect(path).toEqual(points.map(([px, py]) => [expect.closeTo(bx + px, 9), expect.closeTo(by + py, 9)]));
  });

  it.each([
    ['one reed at −12, two at 0, one at +12', { low: true, middle: 2, high: true }, [[0, -1], [-1, 0], [1, 0], [0, 1]]],
    ['four unison reeds', { low: false, middle: 4, high: false }, [[-2, 0], [0, 0], [2, 0]]],
  ])('register dots of %s', (_name, m, grid) => {
    const r = 11.5;
    const dots = registerDots({ hand: 'R', tick: 0, ...m }, 0, 0, 10);
    // grid: x in quarter radii, y in rows of 0.55 r.
    expect(dots).toEqual(grid.map(([gx, gy]) => [expect.closeTo(gx * 0.25 * r, 9), expect.closeTo(gy * 0.55 * r, 9)]));
  });

  it('draws the right-hand register symbol with its band lines, the left without', () => {
    const rm = { tick: 0, low: false, middle: 1, high: false };
    const right = draw({ registers: [{ hand: 'R', ...rm }] });
    const left = draw({ registers: [{ hand: 'L', ...rm }] });
    const arcs = (d: Drawn) => d.ctx.calls.filter((c) => c.name === 'arc').map((c) => c.args as number[]);
    const lines = (d: Drawn) => d.ctx.calls.filter((c) => c.name === 'lineTo').length;
    expect(arcs(right)[0].slice(0, 3)).toEqual([expect.closeTo(right.x(0) + 2.2 * right.g.a, 9), expect.closeTo(right.g.yR - 6.4 * right.g.a, 9), expect.closeTo(1.15 * right.g.a, 9)]);
    expect(lines(right)).toBe(2);
    expect(arcs(left)[0][1]).toBeCloseTo(left.g.yL + 3.2 * left.g.a, 9);
    expect(lines(left)).toBe(0);
  });

  it('raises a right-hand label above a bellows sign at its tick, not a left-hand one', () => {
    const d = draw({
      bellows: [{ tick: PPQ, dir: 'push' }],
      labels: [
        { tick: PPQ, hand: 'R', text: 'A' },
        { tick: PPQ, hand: 'L', text: 'B' },
        { tick: 2 * PPQ, hand: 'R', text: 'C' },
      ],
    });
    const a = d.g.a;
    expect(texts(d.ctx, 'A')[0].args[2]).toBeCloseTo(d.g.yR - 7.2 * a, 9);
    expect(texts(d.ctx, 'B')[0].args[2]).toBeCloseTo(d.g.yL - 5 * a, 9);
    expect(texts(d.ctx, 'C')[0].args[2]).toBeCloseTo(d.g.yTop - a, 9);
    expect(texts(d.ctx, 'C')[0].args[1]).toBeCloseTo(d.x(2 * PPQ) + 0.6 * a, 9);
    expect(texts(d.ctx, 'C')[0].font).toBe(`${1.7 * a}px Georgia, "Times New Roman", serif`);
  });

  it('lifts a label over the stem of the note it stands on', () => {
    const d = draw({ R: [{ tick: 0, quarters: 2, value: 2, heads: [36], stemUp: true }], labels: [{ tick: PPQ, hand: 'R', text: 'x' }] });
    const a = d.g.a;
    expect(texts(d.ctx, 'x')[0].args[2]).toBeCloseTo(d.y('R', 36) - 3.5 * a - 0.8 * a, 9);
  });
});

describe('dynamics', () => {
  it('draws letters on the dynamics line between the staves', () => {
    const d = draw({ dynamics: [{ tick: PPQ, mark: 'mf' }] });
    const [op] = texts(d.ctx, dynamicText('mf'));
    expect(op.args[1]).toBeCloseTo(d.x(PPQ) - 0.8 * d.g.a, 9);
    expect(op.args[2]).toBeCloseTo(d.g.yR + staffExtents(d.model).dynamics * d.g.a, 9);
  });

  it('is at least one space long for a short hairpin', () => {
    expect(hairpinSpan(100, 100 + 15, 10)).toEqual([100, 110]);
    expect(hairpinSpan(100, 100 + 30, 10)).toEqual([100, 122]);
  });

  it.each([
    ['cresc opens to the right', 'cresc', 1],
    ['dim closes to the right', 'dim', 0],
  ])('%s', (_name, mark, pointAtEnd) => {
    const d = draw({ dynamics: [{ tick: 0, end: 2 * PPQ, mark }] });
    const moves = d.ctx.calls.filter((c) => c.name === 'moveTo' || c.name === 'lineTo').map((c) => (c.args as number[])[0]);
    const x1 = d.x(0);
    const x2 = d.x(2 * PPQ) - 0.8 * d.g.a;
    const [open, point] = pointAtEnd ? [x2, x1] : [x1, x2];
    expect(moves).toEqual([expect.closeTo(open, 9), expect.closeTo(point, 9), expect.closeTo(open, 9)]);
  });
});

describe('hidden hands', () => {
  it('hide right-hand slurs, hints, registers and labels; bellows and dynamics stay', () => {
    const outline: ModelOutline = {
      slurs: [{ hand: 'R', from: 0, to: PPQ, fromStep: 30, toStep: 30, above: false }],
      hints: [{ hand: 'R', tick: 0, step: 32, alter: 0 }],
      registers: [{ hand: 'R', tick: 0, low: false, middle: 1, high: false }],
      labels: [{ tick: 0, hand: 'R', text: 'A' }],
      bellows: [{ tick: 0, dir: 'push' }],
      dynamics: [{ tick: 0, mark: 'p' }],
    };
    const shown = draw(outline);
    const hidden = draw(outline, 0, { R: true });
    const count = (d: Drawn) => ({
      slur: d.ctx.ops.filter((o) => o.op === 'fill' && d.ctx.calls.some((c) => c.name === 'quadraticCurveTo')).length > 0,
      hint: texts(d.ctx, MusicGlyphs.parenLeft).length,
      register: d.ctx.calls.filter((c) => c.name === 'arc').length,
      label: texts(d.ctx, 'A').length,
      bellows: d.ctx.ops.filter((o) => o.op === 'stroke').length,
      dynamics: texts(d.ctx, dynamicText('p')).length,
    });
    expect(count(shown)).toEqual({ slur: true, hint: 1, register: 2, label: 1, bellows: 2, dynamics: 1 });
    expect(count(hidden)).toEqual({ slur: false, hint: 0, register: 0, label: 0, bellows: 1, dynamics: 1 });
  });
});
