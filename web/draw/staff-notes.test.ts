import { afterEach, describe, expect, it, vi } from 'vitest';
import { asContext, FakeCanvasContext, type PaintOp } from '../testing/fake-context';
import { MusicGlyphs, accidentalGlyphs, flagGlyph } from './glyphs';
import { InstrumentPalette } from './palette';
import { drawStaff, StaffPalette } from './staff';
import { accidentalColumns, chordLeftExtent, headDisplacements } from './staff-notes';
import { loadedFonts, PPQ, staffModel, type ModelOutline } from '../testing/staff-fixtures';
import type { NoteHead, NoteSegment } from '../notation';

// At a strip of 1060 × 190 px: a = 10, the music starts at x 82, a quarter is
// 75 px; treble bottom line y 80, bass bottom line y 160.
const a = 10;
const x = (tick: number): number => 82 + (tick * 75) / PPQ;
const yR = (step: number): number => 80 - (step - 30) * 5;

afterEach(() => {
  vi.unstubAllGlobals();
});

function draw(outline: ModelOutline, seconds = 0, hidden = {}): FakeCanvasContext {
  vi.stubGlobal('document', loadedFonts());
  const ctx = new FakeCanvasContext();
  // One bar unless told otherwise, so no bar lines mix with the notes.
  drawStaff(asContext(ctx), staffModel({ barCount: 1, ...outline }), seconds, { x: 0, y: 0, w: 1060, h: 190 }, { hidden });
  return ctx;
}

/** Paint of the music: after the background and the ten staff lines (one bar: no bar lines), before the header. */
function music(ctx: FakeCanvasContext): PaintOp[] {
  const header = ctx.ops.findIndex((o) => o.fillStyle === StaffPalette.header);
  return ctx.ops.slice(11, header);
}

const glyphs = (ops: PaintOp[], g: string): PaintOp[] => ops.filter((o) => o.op === 'fillText' && o.args[0] === g);
const rects = (ops: PaintOp[], colour: string): PaintOp[] => ops.filter((o) => o.op === 'fillRect' && o.fillStyle === colour);

const heads = (steps: number[], acc: (number | null)[] = []): NoteHead[] =>
  steps.map((step, i) => ({ pitch: 60, alter: 0, step, accidental: acc[i] ?? null, event: 0, tieToNext: false }));
const seg = (steps: number[], stemUp: boolean, acc: (number | null)[] = [], value = 1): NoteSegment => ({
  hand: 'R', tick: 0, len: PPQ, value, dots: 0, rest: false, wholeBar: false, heads: heads(steps, acc), beam: null, stemUp,
});

describe('seconds and accidental columns', () => {
  const shift = 1.3 * a - 0.1 * a;
  it.each([
    ['C5–D5, stem down: C5 moves left', [35, 36], false, [-shift, 0]],
    ['C4–D4, stem up: D4 moves right', [28, 29], true, [0, shift]],
    ['three adjacent steps, stem up: the middle one moves', [28, 29, 30], true, [0, shift, 0]],
    ['a third stays in the column', [28, 30], true, [0, 0]],
  ])('%s', (_name, steps, up, want) => {
    expect(headDisplacements(heads(steps), up, 1.3 * a, a)).toEqual(want);
  });

  it.each([
    ['C4, E4, G4 stagger from the top', [28, 30, 32], [1, 1, 1], [2, 1, 0]],
    ['C4 and C5 are far enough apart', [28, 35], [1, 1], [0, 0]],
    ['only heads with accidentals count', [28, 30, 32], [-1, null, 0], [1, -1, 0]],
  ])('%s', (_name, steps, acc, want) => {
    expect(accidentalColumns(heads(steps, acc))).toEqual(want);
  });

  it.each([
    ['a plain note', seg([30], true), -0.65 * a],
    ['a sharp', seg([30], true, [1]), -0.65 * a - a * (0.25 + 0.976)],
    ['a second with the stem down', seg([35, 36], false), -0.65 * a - 1.2 * a],
    ['a second with the stem up', seg([28, 29], true), -0.65 * a],
    ['a whole note with a flat in column 1', seg([28, 30], true, [0, -1], 4), -0.746 * a - a * (0.25 + 0.684) - 1.1 * a],
  ])('chordLeftExtent of %s', (_name, s, want) => {
    expect(chordLeftExtent(s, a)).toBeCloseTo(want, 9);
  });
});

describe('noteheads, ledger lines and stems', () => {
  it('draws a quarter on C6 with two ledger lines and a stem down to the middle line', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [42], stemUp: false }] }));
    const head = glyphs(ops, MusicGlyphs.black);
    expect(head.map((o) => o.args.slice(1))).toEqual([[x(0) - 6.5, yR(42)]]);
    const ledgers = rects(ops, StaffPalette.lines);
    expect(ledgers.map((o) => (o.args[1] as number) + (o.args[3] as number) / 2)).toEqual([yR(40), yR(42)]);
    expect(ledgers[0].args[0]).toBeCloseTo(x(0) - 6.5 - 3.3, 9);
    expect(ledgers[0].args[2]).toBeCloseTo(13 + 6.6, 9);
    const [stem] = rects(ops, StaffPalette.ink);
    expect(stem.args[0]).toBeCloseTo(x(0) - 6.5 + 0.5 - 0.5, 9);
    expect(stem.args[1]).toBeCloseTo(yR(42) + 1.7, 9);
    expect((stem.args[1] as number) + (stem.args[3] as number)).toBeCloseTo(yR(34), 9);
  });

  it('gives A5 one ledger line and a stem of 3.5 spaces', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [40], stemUp: false }] }));
    expect(rects(ops, StaffPalette.lines)).toHaveLength(1);
    const [stem] = rects(ops, StaffPalette.ink);
    expect((stem.args[1] as number) + (stem.args[3] as number)).toBeCloseTo(yR(40) + 35, 9);
  });

  it('draws ledger lines once per column of a chord', () => {
    // A3 and C4 below the treble staff: lines at C4 and A3, not C4 twice.
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [26, 28], stemUp: true }] }));
    expect(rects(ops, StaffPalette.lines).map((o) => (o.args[1] as number) + (o.args[3] as number) / 2)).toEqual([yR(28), yR(26)]);
  });

  it('picks the notehead by value', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 4, heads: [32] }, { tick: 4 * PPQ, quarters: 2, heads: [32] }] }));
    expect(glyphs(ops, MusicGlyphs.whole)[0].args[1]).toBeCloseTo(x(0) - 7.46, 9);
    expect(glyphs(ops, MusicGlyphs.half)).toHaveLength(1);
    // The whole note has no stem, the half note has one.
    expect(rects(ops, StaffPalette.ink)).toHaveLength(1);
  });

  it('moves the upper head of a second right of an up stem, and the dots with it', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1.5, value: 1, dots: 1, heads: [28, 29], stemUp: true }] }));
    const [d, c] = glyphs(ops, MusicGlyphs.black);
    expect(c.args[1]).toBeCloseTo(x(0) - 6.5, 9);
    expect(d.args[1]).toBeCloseTo(x(0) - 6.5 + 12, 9);
    const dots = glyphs(ops, MusicGlyphs.dot);
    // C4 (a line) and D4 (a space) both dot the space of D4: one dot.
    expect(dots).toHaveLength(1);
    expect(dots[0].args[1]).toBeCloseTo(x(0) - 6.5 + 13 + 3 + 12, 9);
    expect(dots[0].args[2]).toBe(yR(29));
  });

  it.each([
    ['on a line, in the space above', 30, 31],
    ['in a space, beside the head', 31, 31],
  ])('a dotted note %s', (_name, step, dotStep) => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 3, value: 2, dots: 1, heads: [step] }] }));
    expect(glyphs(ops, MusicGlyphs.dot).map((o) => o.args[2])).toEqual([yR(dotStep)]);
  });

  it('staggers accidentals left of the chord', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [{ step: 28, accidental: 1 }, { step: 30, accidental: 1 }, { step: 32, accidental: 1 }] }] }));
    const sharps = glyphs(ops, MusicGlyphs.sharp);
    const base = x(0) - 6.5 - a * (0.25 + accidentalGlyphs[1].width);
    // Drawn from the highest head down: G4 in column 0, E4 in 1, C4 in 2.
    expect(sharps.map((o) => [o.args[1], o.args[2]])).toEqual([
      [base, yR(32)],
      [base - 11, yR(30)],
      [base - 22, yR(28)],
    ]);
  });

  it('flags an unbeamed eighth at the stem end', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 0.5, heads: [30], stemUp: true }] }));
    const [flag] = glyphs(ops, flagGlyph(0.5, true));
    const [stem] = rects(ops, StaffPalette.ink);
    expect(flag.args[1]).toBeCloseTo(stem.args[0] as number, 9);
    expect(flag.args[2]).toBeCloseTo(stem.args[1] as number, 9);
  });
});

describe('beams', () => {
  const beamed = (values: number[], stemUp = true, step = 32): ModelOutline => {
    let tick = 0;
    return {
      R: values.map((v) => {
        const s = { tick, quarters: v, heads: [step], beam: 1, stemUp };
        tick += v * PPQ;
        return s;
      }),
    };
  };
  /** Beam rectangles by level (top edges), as [x, w]. */
  const beams = (ctx: FakeCanvasContext): [number, number, number][] =>
    rects(music(ctx), StaffPalette.ink)
      .filter((o) => Math.abs((o.args[3] as number) - 5) < 1e-9)
      .map((o) => [o.args[0] as number, o.args[1] as number, o.args[2] as number]);
  // Stems up of a G4 head: x = x(tick) − 6.5 + 13 − 0.5.
  const sx = (tick: number): number => x(tick) + 6;

  it('beams eighth, sixteenth, sixteenth: the primary across, the second from the second stem', () => {
    const b = beams(draw(beamed([0.5, 0.25, 0.25])));
    expect(b).toHaveLength(2);
    expect(b[0][0]).toBeCloseTo(sx(0) - 0.5, 9);
    expect(b[0][0] + b[0][2]).toBeCloseTo(sx(PPQ * 0.75) + 0.5, 9);
    expect(b[1][1] - b[0][1]).toBeCloseTo(7.5, 9);
    expect(b[1][0]).toBeCloseTo(sx(PPQ * 0.5) - 0.5, 9);
    expect(b[1][0] + b[1][2]).toBeCloseTo(sx(PPQ * 0.75) + 0.5, 9);
  });

  it.each([
    ['sixteenth, eighth: a stub right of the sixteenth', [0.25, 0.5], 0],
    ['eighth, sixteenth: a stub left of the sixteenth', [0.5, 0.25], -11],
  ])('%s', (_name, values, offset) => {
    const b = beams(draw(beamed(values)));
    expect(b).toHaveLength(2);
    const stubTick = values[0] === 0.25 ? 0 : values[0] * PPQ;
    expect(b[1][0]).toBeCloseTo(sx(stubTick) + offset, 9);
    expect(b[1][2]).toBeCloseTo(11, 9);
  });

  it('ends every stem of a group on one beam line, the outermost stem end', () => {
    const ctx = draw({ R: [{ tick: 0, quarters: 0.5, heads: [30], beam: 1 }, { tick: PPQ / 2, quarters: 0.5, heads: [36], beam: 1 }] });
    const stems = rects(music(ctx), StaffPalette.ink).filter((o) => o.args[2] === 1);
    expect(stems).toHaveLength(2);
    const J = yR(36) - 35;
    for (const s of stems) expect(s.args[1]).toBeCloseTo(J, 9);
    expect(beams(ctx)[0][1]).toBeCloseTo(J, 9);
    expect(glyphs(music(ctx), flagGlyph(0.5, true))).toHaveLength(0);
  });

  it('hangs beams below the line J with the stems down', () => {
    const ctx = draw(beamed([0.5, 0.5], false, 38));
    const J = yR(38) + 35;
    expect(beams(ctx)[0][1]).toBeCloseTo(J - 5, 9);
  });

  it('draws a group whole when it starts left of the window', () => {
    // Eight eighths in one group from tick 0; at 20 s the window starts far to the right of tick 0.
    let tick = 40 * PPQ;
    const R = Array.from({ length: 8 }, () => {
      const s = { tick, quarters: 0.5, heads: [32], beam: 1 };
      tick += PPQ / 2;
      return s;
    });
    const model = staffModel({ R });
    vi.stubGlobal('document', loadedFonts());
    const ctx = new FakeCanvasContext();
    // Find a position where the window starts inside the group.
    drawStaff(asContext(ctx), model, 21.9, { x: 0, y: 0, w: 1060, h: 190 });
    expect(ctx.ops.filter((o) => o.args[0] === MusicGlyphs.black)).toHaveLength(8);
  });
});

describe('ties, rests, colours and the window', () => {
  it.each([
    ['a quarter tied on', 1, 1],
    ['a thirty-second tied on, closer than half a space', 0.125, 0],
  ])('%s', (_name, quarters, n) => {
    const ctx = draw({ R: [{ tick: 0, quarters, heads: [{ step: 30, tie: true }] }, { tick: quarters * PPQ, quarters: 1, heads: [30] }] });
    expect(music(ctx).filter((o) => o.op === 'fill')).toHaveLength(n);
  });

  it('curves a tie below the head with the stem up', () => {
    const ctx = draw({ R: [{ tick: 0, quarters: 1, heads: [{ step: 30, tie: true }] }, { tick: PPQ, quarters: 1, heads: [30] }] });
    const curves = ctx.calls.filter((c) => c.name === 'quadraticCurveTo');
    const [cx, cy, ex, ey] = curves[0].args as number[];
    expect(ey).toBeCloseTo(yR(30) + 5.5, 9);
    expect(ex).toBeCloseTo(x(PPQ) - 6.5, 9);
    expect(cx).toBeCloseTo((x(0) + 6.5 + x(PPQ) - 6.5) / 2, 9);
    expect(cy - ey).toBeCloseTo(Math.min(12, 0.18 * (75 - 13) + 3), 9);
  });

  it.each([
    ['a quarter rest on the middle line', { tick: 0, quarters: 1, rest: true }, '\uE4E5', x(0) - 5, yR(34)],
    ['a half rest on the middle line', { tick: 0, quarters: 2, rest: true }, '\uE4E4', x(0) - 5, yR(34)],
    ['a whole-bar rest centred, hanging from the fourth line', { tick: 0, quarters: 4, value: 4, rest: true, wholeBar: true }, '\uE4E3', (x(0) + x(4 * PPQ)) / 2 - 6.5, yR(36)],
  ])('%s', (_name, s, glyph, gx, gy) => {
    const [op] = glyphs(music(draw({ R: [s] })), glyph);
    expect(op.args[1]).toBeCloseTo(gx, 9);
    expect(op.args[2]).toBeCloseTo(gy, 9);
    expect(op.fillStyle).toBe(StaffPalette.ink);
  });

  it('colours a sounding head by its finger, dims what is past', () => {
    const ctx = draw(
      {
        R: [
          { tick: 0, quarters: 1, heads: [30], finger: 2 },
          { tick: PPQ, quarters: 1, heads: [31], finger: 7 },
          { tick: 2 * PPQ, quarters: 1, heads: [32] },
          { tick: 3 * PPQ, quarters: 1, heads: [33] },
        ],
      },
      0.75,
    );
    const hs = glyphs(music(ctx), MusicGlyphs.black);
    expect(hs.map((o) => [o.fillStyle, o.globalAlpha])).toEqual([
      [StaffPalette.ink, 0.45],
      [InstrumentPalette.fingers[1], 1],
      [StaffPalette.ink, 1],
      [StaffPalette.ink, 1],
    ]);
    const fingerless = draw({ R: [{ tick: 0, quarters: 1, heads: [30] }] }, 0.1);
    expect(glyphs(music(fingerless), MusicGlyphs.black)[0].fillStyle).toBe(InstrumentPalette.hand);
  });

  it('draws only what the window shows, and nothing of a hidden hand', () => {
    const R = Array.from({ length: 200 }, (_, i) => ({ tick: i * PPQ, quarters: 1, heads: [32] }));
    const L = [{ tick: 0, quarters: 1, heads: [20] }];
    const ctx = draw({ R, L }, 50, { L: true });
    const drawn = glyphs(music(ctx), MusicGlyphs.black);
    // About 13 quarters fit the 1000 px area; allow a quarter either side.
    expect(drawn.length).toBeGreaterThan(10);
    expect(drawn.length).toBeLessThan(17);
    const hidden = draw({ L }, 0, { L: true });
    expect(glyphs(music(hidden), MusicGlyphs.black)).toHaveLength(0);
  });

  it('keeps a long note that started before the window', () => {
    const ctx = draw({ R: [{ tick: 0, quarters: 16, value: 4, heads: [32] }], barCount: 4 }, 3);
    expect(glyphs(music(ctx), MusicGlyphs.whole)).toHaveLength(1);
  });
});

describe('articulations and grace notes', () => {
  it('stacks staccato then accent below an up-stem note', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [30], articulations: ['accent', 'staccato', 'tenuto'] }] }));
    const st = glyphs(ops, '\uE4A3');
    const ac = glyphs(ops, '\uE4A1');
    expect(st[0].args[2]).toBeCloseTo(yR(30) + 13 + 2.5, 9);
    expect(ac[0].args[2]).toBeCloseTo(yR(30) + 13 + 11 + 2.5, 9);
    expect(st[0].args[1]).toBeCloseTo(x(0), 9);
  });

  it('puts the above form over a down-stem note', () => {
    const ops = music(draw({ R: [{ tick: 0, quarters: 1, heads: [40], stemUp: false, articulations: ['staccato'] }] }));
    expect(glyphs(ops, '\uE4A2')[0].args[2]).toBeCloseTo(yR(40) - 13 + 1.5, 9);
  });

  it('draws a small slashed grace note before the main note', () => {
    const ctx = draw({ R: [{ tick: PPQ, quarters: 1, heads: [32] }], graces: { R: [{ tick: PPQ, steps: [{ step: 33, accidental: -1 }] }] } });
    const ops = music(ctx);
    const gw = 0.62 * 13;
    const [head] = glyphs(ops, MusicGlyphs.black).filter((o) => o.font.startsWith(`${0.62 * 40}px`));
    expect(head.args[1]).toBeCloseTo(x(PPQ) - 14 - gw, 9);
    expect(glyphs(ops, MusicGlyphs.flat)[0].args[1]).toBeCloseTo(x(PPQ) - 14 - gw - 9, 9);
    expect(ops.filter((o) => o.op === 'stroke')).toHaveLength(1);
    const [flag] = glyphs(ops, flagGlyph(0.5, true));
    expect(flag.args[2]).toBeCloseTo(yR(33) - 26, 9);
  });
});
