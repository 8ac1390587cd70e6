import { describe, expect, it } from 'vitest';
import type { Button, HandBoard } from '../format';
import { makeButtonAccordion, makePianoAccordion } from '../instrument';
import { boardFlip, boardSize, keyRect, layoutBoard, layoutInstrument, mirrorRect } from './geometry';
import type { View } from './geometry';

const board = (buttons: Partial<Button>[], kind = 'chromatic'): HandBoard => ({
  kind,
  fingers: [1, 2, 3, 4, 5],
  buttons: buttons.map((b, i) => ({ id: `b${i}`, row: 1, x: 0, y: 0, shape: 'round', ...b })),
  modes: [{ id: 'main', name: { en: 'Main' }, map: {} }],
});

const builtins = {
  B: makeButtonAccordion('B'),
  C: makeButtonAccordion('C'),
  piano: makePianoAccordion(),
};

describe('boardSize', () => {
  it.each([
    ['B-griff treble', builtins.B.rightHand, 6.4, 23.9],
    ['C-griff treble', builtins.C.rightHand, 6.4, 23.9],
    ['bass converter', builtins.B.leftHand, 7.4, 23.9],
    ['piano keys 53-93', builtins.piano.rightHand, 6.4, 25.4],
    ['single button', board([{ x: 3, y: -2 }]), 2.4, 2.4],
    ['piano with one key', board([{ x: 7, y: 5, shape: 'white' }], 'piano'), 6.4, 2.4],
    ['no buttons', board([]), 2.4, 2.4],
    ['buttons without a finite position are left out', board([{ x: 0, y: 0 }, { x: NaN, y: 9 }, { x: 1, y: Infinity }]), 2.4, 2.4],
  ])('%s', (_name, b, width, height) => {
    const s = boardSize(b);
    expect(s.width).toBeCloseTo(width, 9);
    expect(s.height).toBeCloseTo(height, 9);
  });
});

describe('layoutBoard', () => {
  const b = board([
    { x: 0, y: 0 },
    { x: 2, y: 0 },
    { x: 0, y: 1 },
  ]);
  // 4.4 × 3.4 units into a wide rectangle: unit 10, plate centred horizontally.
  const rect = { x: 100, y: 50, w: 200, h: 34 };

  it('centres the plate and keeps the frame inside it', () => {
    const l = layoutBoard(b, rect, { x: false, y: false });
    expect(l.unit).toBeCloseTo(10);
    expect(l.board.x).toBeCloseTo(178);
    expect(l.board.y).toBeCloseTo(50);
    expect(l.board.w).toBeCloseTo(44);
    expect(l.board.h).toBeCloseTo(34);
    expect(l.left).toBeCloseTo(185);
    expect(l.top).toBeCloseTo(57);
    expect(l.width).toBeCloseTo(30);
  });

  it.each([
    [{ x: false, y: false }, { x: 0, y: 0 }, 190, 62],
    [{ x: false, y: false }, { x: 2, y: 1 }, 210, 72],
    [{ x: true, y: false }, { x: 0, y: 0 }, 210, 62],
    [{ x: false, y: true }, { x: 0, y: 0 }, 190, 72],
    [{ x: true, y: true }, { x: 2, y: 1 }, 190, 62],
  ])('projects with flip %o: %o → (%d, %d)', (flip, button, cx, cy) => {
    const p = layoutBoard(b, rect, flip).project(button);
    expect(p.cx).toBeCloseTo(cx);
    expect(p.cy).toBeCloseTo(cy);
  });
});

describe('boardFlip', () => {
  it.each([
    ['front', 'R', { x: true, y: false }],
    ['front', 'L', { x: false, y: false }],
    ['player', 'R', { x: false, y: true }],
    ['player', 'L', { x: true, y: true }],
  ] as const)('%s %s', (view, hand, flip) => {
    expect(boardFlip(hand, view)).toEqual(flip);
  });

  it('returns a fresh value each time', () => {
    const f = boardFlip('R', 'front');
    f.x = false;
    expect(boardFlip('R', 'front').x).toBe(true);
  });
});

describe('keyRect', () => {
  // Piano board: inner width 5 units.
  const piano = builtins.piano.rightHand;
  const layout = layoutBoard(piano, { x: 0, y: 0, w: 64, h: 254 }, { x: false, y: false });

  it.each([
    ['white, back at left', 'white', false, { x: 7, w: 50, h: 10, front: 57 }],
    ['black, back at left', 'black', false, { x: 7, w: 31, h: 6.2, front: 38 }],
    ['white, mirrored', 'white', true, { x: 7, w: 50, h: 10, front: 7 }],
    ['black, mirrored: flush with the back at the right', 'black', true, { x: 26, w: 31, h: 6.2, front: 26 }],
  ])('%s', (_name, shape, fx, want) => {
    expect(layout.unit).toBeCloseTo(10);
    const k = keyRect(layout, { shape }, 100, { x: fx, y: false });
    expect(k.x).toBeCloseTo(want.x);
    expect(k.w).toBeCloseTo(want.w);
    expect(k.h).toBeCloseTo(want.h);
    expect(k.y).toBeCloseTo(100 - want.h / 2);
    expect(k.front).toBeCloseTo(want.front);
  });
});

describe('mirrorRect', () => {
  it.each([
    [{ x: 0, y: 0, w: 10, h: 5 }, { x: 0, y: 0, w: 100, h: 50 }, { x: 90, y: 45, w: 10, h: 5 }],
    [{ x: 20, y: 30, w: 10, h: 5 }, { x: 10, y: 20, w: 100, h: 50 }, { x: 90, y: 55, w: 10, h: 5 }],
    [{ x: 45, y: 20, w: 10, h: 10 }, { x: 0, y: 0, w: 100, h: 50 }, { x: 45, y: 20, w: 10, h: 10 }],
  ])('%o in %o', (r, area, want) => {
    expect(mirrorRect(r, area)).toEqual(want);
    expect(mirrorRect(mirrorRect(r, area), area)).toEqual(r);
  });
});

describe('layoutInstrument', () => {
  const area = { x: 10, y: 20, w: 1000, h: 400 };

  it.each([
    // right width and height, left width and height, in units
    ['B', 6.4, 23.9, 7.4, 23.9],
    ['C', 6.4, 23.9, 7.4, 23.9],
    ['piano', 6.4, 25.4, 7.4, 23.9],
  ] as const)('%s, front view, in units of the layout', (name, rw, rh, lw, lh) => {
    const inst = builtins[name];
    const l = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const totalW = 0.5 + rw + 0.5 + 6.5 + 0.5 + lw + 0.5;
    const totalH = Math.max(rh, lh) + 1.2;
    const u = Math.min(area.w / totalW, area.h / totalH);
    expect(l.unit).toBeCloseTo(u, 9);
    const x0 = area.x + (area.w - totalW * u) / 2;
    const y0 = area.y + (area.h - totalH * u) / 2;
    const H = totalH * u;
    const rects = {
      trebleCase: [x0, y0, (rw + 1) * u, H],
      right: [x0 + 0.5 * u, y0 + (H - rh * u) / 2, rw * u, rh * u],
      bellows: [x0 + (rw + 1) * u, y0 + 0.35 * u, 6.5 * u, H - 0.7 * u],
      bassCase: [x0 + (rw + 7.5) * u, y0, (lw + 1) * u, H],
      left: [x0 + (rw + 8) * u, y0 + (H - lh * u) / 2, lw * u, lh * u],
    };
    for (const [key, [x, y, w, h]] of Object.entries(rects)) {
      const r = l[key as keyof typeof rects];
      expect([r.x, r.y, r.w, r.h].map((v) => +v.toFixed(6)), key).toEqual([x, y, w, h].map((v) => +v.toFixed(6)));
    }
  });

  it('centres a piano board of fewer keys vertically in its case', () => {
    const inst = builtins.B;
    const short = board([{ x: 0, y: 0, shape: 'white' }, { x: 0, y: 3, shape: 'white' }], 'piano');
    const l = layoutInstrument(short, inst.leftHand, area, 'front');
    expect(l.right.y + l.right.h / 2).toBeCloseTo(l.trebleCase.y + l.trebleCase.h / 2);
  });

  it.each(['B', 'C', 'piano'] as const)('%s: the player view turns the whole picture by 180 degrees', (name) => {
    const inst = builtins[name];
    const front = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const player = layoutInstrument(inst.rightHand, inst.leftHand, area, 'player');
    expect(player.unit).toBe(front.unit);
    for (const key of ['trebleCase', 'right', 'bellows', 'bassCase', 'left'] as const) {
      expect(player[key]).toEqual(mirrorRect(front[key], area));
    }
    // In the player's view the treble case is on the right.
    expect(player.trebleCase.x).toBeGreaterThan(player.bassCase.x);
  });

  // A button, its lane and its highlight all go through project(): in the
  // player view every button must land on the turned point of the front view.
  it.each(['B', 'C', 'piano'] as const)('%s: buttons in the player view sit at the turned front positions', (name) => {
    const inst = builtins[name];
    const centres = (view: View) => {
      const l = layoutInstrument(inst.rightHand, inst.leftHand, area, view);
      const rf = boardFlip('R', view);
      const r = layoutBoard(inst.rightHand, l.right, rf);
      const lb = layoutBoard(inst.leftHand, l.left, boardFlip('L', view));
      // Piano keys are bars across the board: their rectangle stands for the centre.
      const right = inst.rightHand.buttons.map((b) => {
        const p = r.project(b);
        if (inst.rightHand.kind !== 'piano') return p;
        const k = keyRect(r, b, p.cy, rf);
        return { cx: k.x + k.w / 2, cy: p.cy };
      });
      return [...right, ...inst.leftHand.buttons.map((b) => lb.project(b))];
    };
    const f = centres('front');
    const p = centres('player');
    for (let i = 0; i < f.length; i++) {
      expect(p[i].cx).toBeCloseTo(2 * area.x + area.w - f[i].cx, 6);
      expect(p[i].cy).toBeCloseTo(2 * area.y + area.h - f[i].cy, 6);
    }
  });

  it('every button of a built-in board lies inside its plate', () => {
    for (const inst of Object.values(builtins)) {
      for (const view of ['front', 'player'] as const) {
        const l = layoutInstrument(inst.rightHand, inst.leftHand, area, view);
        for (const [hand, b, rect] of [['R', inst.rightHand, l.right], ['L', inst.leftHand, l.left]] as const) {
          const bl = layoutBoard(b, rect, boardFlip(hand, view));
          for (const btn of b.buttons) {
            const { cx, cy } = bl.project(btn);
            expect(cx - 0.42 * bl.unit).toBeGreaterThan(bl.board.x);
            expect(cx + 0.42 * bl.unit).toBeLessThan(bl.board.x + bl.board.w);
            expect(cy - 0.42 * bl.unit).toBeGreaterThan(bl.board.y);
            expect(cy + 0.42 * bl.unit).toBeLessThan(bl.board.y + bl.board.h);
          }
        }
      }
    }
  });

  it('a zero area gives a zero unit without failing', () => {
    const inst = builtins.B;
    const l = layoutInstrument(inst.rightHand, inst.leftHand, { x: 0, y: 0, w: 0, h: 100 }, 'front');
    expect(l.unit).toBe(0);
    expect(l.right.w).toBe(0);
  });
});

describe('kept layouts', () => {
  const area = { x: 10, y: 20, w: 1000, h: 400 };
  const inst = builtins.B;
  // A layout computed where no earlier one can be handed out: a copy of the board.
  const freshInstrument = (a: typeof area, view: View) =>
    layoutInstrument({ ...inst.rightHand }, { ...inst.leftHand }, a, view);

  it.each<[string, typeof area, View]>([
    ['the same inputs', area, 'front'],
    ['another x', { ...area, x: 11 }, 'front'],
    ['another height', { ...area, h: 300 }, 'front'],
    ['another view', area, 'player'],
  ])('%s: the instrument layout is what a fresh computation gives', (_, a, view) => {
    const first = layoutInstrument(inst.rightHand, inst.leftHand, area, 'front');
    const again = layoutInstrument(inst.rightHand, inst.leftHand, a, view);
    expect(again).toEqual(freshInstrument(a, view));
    expect(again === first).toBe(a === area && view === 'front');
    expect(Object.isFrozen(again) && Object.isFrozen(again.right)).toBe(true);
  });

  it('an area changed in place gives a fresh layout', () => {
    const a = { ...area };
    const first = layoutInstrument(inst.rightHand, inst.leftHand, a, 'front');
    a.w = 600;
    expect(layoutInstrument(inst.rightHand, inst.leftHand, a, 'front')).not.toEqual(first);
    expect(layoutInstrument(inst.rightHand, inst.leftHand, a, 'front')).toEqual(freshInstrument(a, 'front'));
  });

  it.each<[string, { x: number; y: number; w: number; h: number }, { x: boolean; y: boolean }, HandBoard]>([
    ['the same inputs', area, { x: true, y: false }, inst.rightHand],
    ['another width', { ...area, w: 500 }, { x: true, y: false }, inst.rightHand],
    ['another flip', area, { x: false, y: true }, inst.rightHand],
    ['another board', area, { x: true, y: false }, inst.leftHand],
  ])('%s: the board layout places buttons as a fresh computation does', (_, rect, flip, b) => {
    const first = layoutBoard(inst.rightHand, area, { x: true, y: false });
    const again = layoutBoard(b, rect, flip);
    const fresh = layoutBoard({ ...b }, rect, flip);
    const fields = (l: typeof fresh) => ({ unit: l.unit, board: l.board, left: l.left, top: l.top, width: l.width });
    expect(fields(again)).toEqual(fields(fresh));
    const into = { cx: NaN, cy: NaN };
    for (const button of b.buttons.slice(0, 5)) {
      again.projectInto(button, into);
      expect(again.project(button)).toEqual(fresh.project(button));
      expect(into).toEqual(fresh.project(button));
    }
    expect(again === first).toBe(rect === area && flip.x && b === inst.rightHand);
  });
});
