import { afterEach, describe, expect, it, vi } from 'vitest';
// The instrument and plan first: they pull in the drawing modules in their own order.
import { makeButtonAccordion } from '../instrument';
import { buildPlan } from '../plan';
import { doc as planDoc, event, score } from '../testing/plan-fixtures';
import type { EngravingModel } from '../notation';
import { asContext, FakeCanvasContext, type PaintOp } from '../testing/fake-context';
import { MusicGlyphs, timeDigit } from './glyphs';
import { drawStaff, drawStaffGround, headerWidth, keyTimeChangeAt, playheadColour, StaffPalette, staffExtents, staffGeometry, staffSpace } from './staff';
import { loadedFonts, PPQ, staffModel, type ModelOutline } from '../testing/staff-fixtures';
import { composeStage, stageLayout, type StageParams } from './stage';

const BAR = 4 * PPQ;

afterEach(() => {
  vi.unstubAllGlobals();
});

function frame(model: EngravingModel, seconds: number, rect = { x: 0, y: 0, w: 1060, h: 190 }, ready = true, hidden = {}) {
  if (ready) vi.stubGlobal('document', loadedFonts());
  else vi.stubGlobal('document', { fonts: [] });
  const ctx = new FakeCanvasContext();
  drawStaff(asContext(ctx), model, seconds, rect, { hidden });
  return ctx;
}

const texts = (ctx: FakeCanvasContext, text?: string): PaintOp[] =>
  ctx.ops.filter((o) => o.op === 'fillText' && (text === undefined || o.args[0] === text));

describe('staffExtents', () => {
  const q = (tick: number, steps: number[], stemUp: boolean, quarters = 1) => ({ tick, quarters, heads: steps, stemUp });
  it.each<[string, ModelOutline, { above: number; gap: number; below: number; dynamics: number }]>([
    ['an empty piece keeps the minimums', {}, { above: 4, gap: 4, below: 3, dynamics: 2.6 }],
    ['a treble A5 with the stem up reaches 6 spaces above', { R: [q(0, [40], true)] }, { above: 6, gap: 4, below: 3, dynamics: 2.6 }],
    ['the same A5 with the stem down stays inside', { R: [q(0, [40], false)] }, { above: 4, gap: 4, below: 3, dynamics: 2.6 }],
    ['a treble G3 widens the gap', { R: [q(0, [25], true)] }, { above: 4, gap: 4.2, below: 3, dynamics: 3.8 }],
    ['a low bass note with a down stem', { L: [q(0, [10], false)] }, { above: 4, gap: 4, below: 9, dynamics: 2.6 }],
    ['a whole note has no stem', { L: [q(0, [10], false, 4)] }, { above: 4, gap: 4, below: 5.5, dynamics: 2.6 }],
    ['rests never count', { R: [{ tick: 0, quarters: 1, rest: true }] }, { above: 4, gap: 4, below: 3, dynamics: 2.6 }],
    [
      'left-hand labels and dynamics share the gap',
      { labels: [{ tick: 0, hand: 'L', text: 'M' }], dynamics: [{ tick: 0, mark: 'p' }] },
      { above: 4, gap: 6.2, below: 3, dynamics: 3.4 },
    ],
    ['a right-hand register symbol', { registers: [{ hand: 'R', tick: 0, low: false, middle: 1, high: false }] }, { above: 4.6, gap: 4, below: 3, dynamics: 2.6 }],
    ['a left-hand register symbol', { registers: [{ hand: 'L', tick: 0, low: false, middle: 1, high: false }] }, { above: 4, gap: 4, below: 4.6, dynamics: 2.6 }],
    ['a high grace note', { graces: { R: [{ tick: 0, steps: [40] }] } }, { above: 5, gap: 4, below: 3, dynamics: 2.6 }],
    ['a bass hint above its staff with a left label', { hints: [{ hand: 'L', tick: 0, step: 30, alter: 0 }], labels: [{ tick: 0, hand: 'L', text: 'x' }] }, { above: 4, gap: 6.6, below: 3, dynamics: 0.8 }],
    ['a right label over a stem-up A5', { R: [q(0, [40], true)], labels: [{ tick: 0, hand: 'R', text: 'x' }] }, { above: 8.4, gap: 4, below: 3, dynamics: 2.6 }],
  ])('%s', (_name, outline, want) => {
    const e = staffExtents(staffModel(outline));
    expect(e.above).toBeCloseTo(want.above, 9);
    expect(e.gap).toBeCloseTo(want.gap, 9);
    expect(e.below).toBeCloseTo(want.below, 9);
    expect(e.dynamics).toBeCloseTo(want.dynamics, 9);
  });

  it('is computed once per model object', () => {
    const m = staffModel({ R: [q(0, [40], true)] });
    expect(staffExtents(m)).toBe(staffExtents(m));
    expect(staffExtents(staffModel())).not.toBe(staffExtents(staffModel()));
  });
});

describe('staff space and header', () => {
  it.each([
    [190, 10],
    [228, 12],
    [400, 12],
    [57, 3],
  ])('a strip %s px high gets a = %s', (h, a) => {
    expect(staffSpace(h, staffModel())).toBeCloseTo(a, 9);
  });

  it.each([
    [[0], 6],
    [[0, 6], 12.3],
    [[-3, 2], 9.15],
  ])('keys %j give a header of %s spaces', (fifths, spaces) => {
    const m = staffModel({ keys: fifths.map((f, i) => ({ tick: i * BAR, fifths: f })) });
    expect(headerWidth(m, 10)).toBeCloseTo(spaces * 10, 9);
  });
});

describe('keyTimeChangeAt', () => {
  const bars = (sigs: [number, number][]) => sigs.map(([num, den], i) => ({ tick: i * BAR, end: (i + 1) * BAR, num, den }));
  it.each<[string, ModelOutline, object | undefined]>([
    ['three flats to two sharps', { keys: [{ tick: 0, fifths: -3 }, { tick: BAR, fifths: 2 }] }, { from: -3, to: 2, kept: 0, naturals: 3, signs: 5, time: false, width: 6.25 }],
    ['two sharps to one sharp', { keys: [{ tick: 0, fifths: 2 }, { tick: BAR, fifths: 1 }] }, { kept: 1, naturals: 1, signs: 2, width: 3.1 }],
    ['three flats to one flat', { keys: [{ tick: 0, fifths: -3 }, { tick: BAR, fifths: -1 }] }, { kept: 1, naturals: 2, signs: 3 }],
    ['C major to two flats', { keys: [{ tick: 0, fifths: 0 }, { tick: BAR, fifths: -2 }] }, { kept: 0, naturals: 0, signs: 2 }],
    ['a time change alone', { bars: bars([[4, 4], [3, 4]]) }, { signs: 0, time: true, width: 3 }],
    ['same key and time', { keys: [{ tick: 0, fifths: 1 }, { tick: BAR, fifths: 1 }] }, undefined],
  ])('%s', (_name, outline, want) => {
    const c = keyTimeChangeAt(staffModel(outline), 1);
    if (want === undefined) expect(c).toBeUndefined();
    else {
      expect(c).toBeDefined();
      for (const [k, v] of Object.entries(want)) expect((c as unknown as Record<string, number>)[k]).toBeCloseTo(v as number, 9);
    }
  });

  it('has nothing at the first bar or past the last', () => {
    const m = staffModel({ barCount: 2, keys: [{ tick: 0, fifths: 0 }, { tick: BAR, fifths: 3 }] });
    expect(keyTimeChangeAt(m, 0)).toBeUndefined();
    expect(keyTimeChangeAt(m, 2)).toBeUndefined();
    expect(keyTimeChangeAt(m, 1)?.signs).toBe(3);
  });
});

describe('time axis', () => {
  // a = 10, header 60 px, music area 1000 px; a quarter is 0.5 s and 75 px.
  const m = staffModel();
  const rect = { x: 0, y: 0, w: 1060, h: 190 };
  it.each([
    ['the start', 0, 82],
    ['a beat in', 0.5, 157],
    ['2.64 quarters, where it reaches 22 %', 1.32, 280],
    ['later, still at 22 %', 3, 280],
    ['before the first beat', -1, 82],
  ])('at %s the playhead stands at %s px', (_name, seconds, x) => {
    const g = staffGeometry(m, seconds, rect)!;
    expect(g.playhead).toBeCloseTo(x, 6);
  });

  it('scrolls the music under the resting playhead', () => {
    const g = staffGeometry(m, 3, rect)!;
    // Six quarters: scrolled by 450 − 198 px.
    expect(g.origin).toBeCloseTo(82 - 252, 6);
    expect(g.leftTick).toBeCloseTo((230 / 75) * PPQ, 6);
    expect(g.rightTick).toBeCloseTo((1230 / 75) * PPQ, 6);
  });

  it('does not scroll before the first beat', () => {
    expect(staffGeometry(m, -1, rect)!.origin).toBeCloseTo(82, 9);
  });

  it('centres the staff block in the strip', () => {
    const g = staffGeometry(m, 0, { x: 0, y: 100, w: 1060, h: 400 })!;
    // a = 12: 19 spaces are 228 px of the 400.
    expect(g.yTop).toBeCloseTo(100 + 86 + 48, 9);
    expect(g.yR).toBeCloseTo(g.yTop + 48, 9);
    expect(g.yL).toBeCloseTo(g.yTop + 12 * 12, 9);
  });
});

describe('the frame', () => {
  const m = staffModel({ R: [{ tick: 0, quarters: 1, heads: [32] }] });

  it.each([
    ['119 px wide', { x: 0, y: 0, w: 119, h: 190 }],
    ['56 px high', { x: 0, y: 0, w: 1000, h: 56 }],
  ])('a strip %s draws nothing at all', (_name, rect) => {
    expect(frame(m, 0, rect).calls).toHaveLength(0);
  });

  it('draws in order: area, lines, bar lines, notes, header, playhead, all clipped', () => {
    const ctx = frame(m, 0);
    expect(ctx.ops.every((o) => o.clipped)).toBe(true);
    expect(ctx.ops[0]).toMatchObject({ op: 'fillRect', fillStyle: StaffPalette.area, args: [0, 0, 1060, 190] });
    const last = ctx.ops[ctx.ops.length - 1];
    expect(last.fillStyle).toBe(playheadColour);
    expect(last.args[0]).toBeCloseTo(82 - 0.8, 9);
    expect(last.args[2]).toBeCloseTo(1.6, 9);
    const note = ctx.ops.findIndex((o) => o.args[0] === MusicGlyphs.black);
    const header = ctx.ops.findIndex((o) => o.fillStyle === StaffPalette.header);
    const clef = ctx.ops.findIndex((o) => o.args[0] === MusicGlyphs.gClef);
    expect(note).toBeGreaterThan(0);
    expect(header).toBeGreaterThan(note);
    expect(clef).toBeGreaterThan(header);
    expect(ctx.depth).toBe(0);
  });

  it.each([
    ['at the start', 0, { x: 0, y: 0, w: 1060, h: 190 }],
    ['scrolled, in a strip lower down', 3.3, { x: 0, y: 310.5, w: 960, h: 162 }],
  ])('its ground painted apart and the rest without it paint what drawStaff alone does (%s)', (_name, seconds, rect) => {
    const model = staffModel({ barCount: 4, R: [{ tick: 0, quarters: 1, heads: [32] }, { tick: BAR, quarters: 2, heads: [35, 39] }] });
    const whole = frame(model, seconds, rect);
    const split = new FakeCanvasContext();
    drawStaffGround(asContext(split), model, rect);
    drawStaff(asContext(split), model, seconds, rect, { ground: false });
    expect(split.ops).toEqual(whole.ops);
    expect(split.depth).toBe(0);
    // The ground does not move with the time.
    const ground = new FakeCanvasContext();
    drawStaffGround(asContext(ground), model, rect);
    expect(ground.ops.length).toBe(11);
    expect(ground.ops.every((o) => o.clipped && o.op === 'fillRect')).toBe(true);
  });

  it('without the font shows only the frame: no symbols, but bar numbers', () => {
    const ctx = frame(m, 0, undefined, false);
    const symbols = texts(ctx).filter((o) => o.font.includes('Leland'));
    expect(symbols).toHaveLength(0);
    expect(texts(ctx, '2')).toHaveLength(1);
    expect(ctx.ops.some((o) => o.fillStyle === playheadColour)).toBe(true);
    expect(ctx.ops.some((o) => o.fillStyle === StaffPalette.header)).toBe(true);
  });

  it('puts the clefs on the G4 and F3 lines', () => {
    const ctx = frame(m, 0);
    // a = 10; treble bottom line at 40 + 40 = 80; bass bottom line at 40 + 120 = 160.
    expect(texts(ctx, MusicGlyphs.gClef)[0].args).toEqual([MusicGlyphs.gClef, 9, 70]);
    expect(texts(ctx, MusicGlyphs.fClef)[0].args).toEqual([MusicGlyphs.fClef, 9, 130]);
  });

  it('draws bar lines with numbers from the second bar on', () => {
    const ctx = frame(staffModel({ barCount: 3 }), 0);
    expect(texts(ctx, '1')).toHaveLength(0);
    const two = texts(ctx, '2');
    expect(two).toHaveLength(1);
    // Bar 2 starts 4 quarters (300 px) after tick 0 at 82; its line stands 2.1 spaces before.
    expect(two[0].args[1]).toBeCloseTo(361 + 4, 9);
    expect(two[0].args[2]).toBeCloseTo(40 - 6, 9);
    const line = ctx.ops.find((o) => o.op === 'fillRect' && Math.abs((o.args[0] as number) - 360.1) < 1e-9);
    expect(line).toMatchObject({ fillStyle: StaffPalette.lines });
    expect(line!.args[2]).toBeCloseTo(1.8, 9);
    expect(line!.args[3]).toBeCloseTo(120, 9);
  });

  it('cancels three flats and draws two sharps before a key change, moving the bar line left', () => {
    const model = staffModel({ barCount: 2, keys: [{ tick: 0, fifths: -3 }, { tick: BAR, fifths: 2 }] });
    const ctx = frame(model, 0, { x: 0, y: 0, w: 1200, h: 190 });
    const C = headerWidth(model, 10);
    const xb = C + 22 + 300 - 10 * (2.1 + 6.25);
    expect(texts(ctx, '2')[0].args[1]).toBeCloseTo(xb + 4, 9);
    const naturals = texts(ctx, MusicGlyphs.natural);
    expect(naturals.map((o) => o.args[2])).toEqual([60, 150, 45, 135, 65, 155]);
    expect(naturals[0].args[1]).toBeCloseTo(xb + 4.5, 9);
    const sharps = texts(ctx, MusicGlyphs.sharp);
    expect(sharps).toHaveLength(4);
    expect(sharps[0].args[1]).toBeCloseTo(xb + 4.5 + 3 * 10.5, 9);
  });

  it('shows the key and time of the current bar in the header, and the first bar past the end', () => {
    const bars = [
      { tick: 0, end: BAR, num: 4, den: 4 },
      { tick: BAR, end: BAR + 3 * (PPQ / 2) * 4, num: 12, den: 8 },
    ];
    const model = staffModel({ bars, keys: [{ tick: 0, fifths: -2 }, { tick: BAR, fifths: 3 }] });
    const rect = { x: 0, y: 0, w: 1200, h: 190 };
    const inSecond = frame(model, 2.5, rect);
    const sharps = texts(inSecond, MusicGlyphs.sharp).filter((o) => (o.args[1] as number) < headerWidth(model, 10));
    expect(sharps).toHaveLength(6);
    expect(sharps[0].args[1]).toBeCloseTo(36, 9);
    const twelve = texts(inSecond, timeDigit(12)).filter((o) => (o.args[1] as number) < 100);
    const eight = texts(inSecond, timeDigit(8)).filter((o) => (o.args[1] as number) < 100);
    expect(twelve).toHaveLength(2);
    expect(twelve[0].args[1]).toBeCloseTo(36 + 31.5 + 2, 9);
    expect(eight[0].args[1]).toBe(twelve[0].args[1]);
    // Numerator on the fourth line, denominator on the second.
    expect(twelve.map((o) => o.args[2])).toEqual([50, 130]);
    expect(eight.map((o) => o.args[2])).toEqual([70, 150]);

    const after = frame(model, 100, rect);
    const flats = texts(after, MusicGlyphs.flat).filter((o) => (o.args[1] as number) < headerWidth(model, 10));
    expect(flats).toHaveLength(4);
    expect(texts(after, timeDigit(4)).filter((o) => (o.args[1] as number) < 100)).toHaveLength(4);
  });
});

describe('on the stage', () => {
  const stageParams = (notation: EngravingModel | null): StageParams => {
    const instrument = makeButtonAccordion('B');
    const d = planDoc(score({ events: [event('R', 0, 'R-r3-c7', { pitches: [60] })] }), 3840, instrument);
    return {
      doc: d,
      plan: buildPlan(d),
      notation,
      look: {
        view: 'front', labels: 'note', octaves: 'ordinal', names: 'letters', chords: 'standard', chordNotes: 'file',
        hidden: { R: false, L: false }, lanes: false, duplicates: false, staff: true, caption: null, zoom: null,
      },
      compact: false,
      link: false,
    };
  };

  it('sizes the strip by the extents and draws it across the bottom', () => {
    const tall = staffModel({ R: [{ tick: 0, quarters: 1, heads: [40], stemUp: true }] });
    expect(stageLayout(1280, 700, stageParams(tall)).staffH).toBeCloseTo((210 * 21) / 19, 9);
    const model = staffModel();
    vi.stubGlobal('document', loadedFonts());
    const ctx = new FakeCanvasContext();
    composeStage(asContext(ctx), 1280, 700, 0, '', stageParams(model));
    const strip = ctx.ops.find((o) => o.fillStyle === StaffPalette.area);
    expect(strip?.args).toEqual([0, 490, 1280, 210]);
    expect(texts(ctx, MusicGlyphs.gClef)).toHaveLength(1);
  });
});
