import { describe, expect, it } from 'vitest';
import {
  builtinIds,
  builtinInstruments,
  customaryFingers,
  makeButtonAccordion,
  makePianoAccordion,
  soundOf,
  findMode,
} from './index';
import type { HandBoard } from '../format';

const ids = (board: HandBoard) => board.buttons.map((b) => b.id);
const firstPitch = (board: HandBoard, mode: string, id: string) => soundOf(board, mode, id)?.pitches[0];

describe('built-in registry', () => {
  it('lists the three instruments in registry order and builds fresh values', () => {
    expect(builtinIds).toEqual(['button-accordion-b', 'button-accordion-c', 'piano-accordion']);
    expect(Object.keys(builtinInstruments)).toEqual(builtinIds);
    const a = builtinInstruments['button-accordion-b']();
    const b = builtinInstruments['button-accordion-b']();
    expect(a).toEqual(b);
    expect(a).not.toBe(b);
    expect(a.rightHand.buttons[0]).not.toBe(b.rightHand.buttons[0]);
  });

  it.each(builtinIds)('%s writes its keys in the fixed order', (id) => {
    const inst = builtinInstruments[id]();
    expect(Object.keys(inst)).toEqual(['id', 'name', 'family', 'rightHand', 'leftHand', 'registers', 'sound']);
    expect(Object.keys(inst.name)).toEqual(['uk', 'en']);
    expect(Object.keys(inst.leftHand)).toEqual(['kind', 'fingers', 'rowFingers', 'buttons', 'modes']);
    expect(Object.keys(inst.leftHand.modes[1])).toEqual(['id', 'name', 'map', 'auxiliaryRows']);
    expect(Object.keys(inst.leftHand.modes[0])).toEqual(['id', 'name', 'map']);
    expect(Object.keys(soundOf(inst.leftHand, 'ready', 'L-r2-c0')!)).toEqual(['pitches', 'match', 'role', 'root']);
    expect(Object.keys(inst.rightHand.modes[0].map[inst.rightHand.buttons[0].id])).toEqual(['pitches', 'match', 'role']);
    expect(inst.sound).toEqual({ velocity: 100 });
  });
});

describe('button accordion treble boards', () => {
  it.each([
    // system, row, first id, first pitch, last id, last pitch
    ['B', 1, 'R-r1-c0', 41, 'R-r1-c20', 101],
    ['B', 2, 'R-r2-c0', 40, 'R-r2-c21', 103],
    ['B', 3, 'R-r3-c1', 42, 'R-r3-c21', 102],
    ['B', 4, 'R-r4-c1', 41, 'R-r4-c21', 101],
    ['B', 5, 'R-r5-c1', 40, 'R-r5-c21', 100],
    ['C', 1, 'R-r1-c1', 42, 'R-r1-c21', 102],
    ['C', 2, 'R-r2-c0', 40, 'R-r2-c21', 103],
    ['C', 3, 'R-r3-c0', 41, 'R-r3-c20', 101],
    ['C', 4, 'R-r4-c0', 42, 'R-r4-c20', 102],
    ['C', 5, 'R-r5-c0', 43, 'R-r5-c20', 103],
  ] as const)('system %s row %i runs %s (%i) to %s (%i)', (sys, row, firstId, first, lastId, last) => {
    const board = makeButtonAccordion(sys).rightHand;
    const rowIds = board.buttons.filter((b) => b.row === row).map((b) => b.id);
    expect(rowIds[0]).toBe(firstId);
    expect(rowIds[rowIds.length - 1]).toBe(lastId);
    expect(firstPitch(board, 'main', firstId)).toBe(first);
    expect(firstPitch(board, 'main', lastId)).toBe(last);
  });

  it.each(['B', 'C'] as const)('system %s has 106 buttons, row order, and the keyboard mode', (sys) => {
    const board = makeButtonAccordion(sys).rightHand;
    expect(board.buttons).toHaveLength(106);
    expect(board.buttons.map((b) => b.row)).toEqual([...board.buttons.map((b) => b.row)].sort((a, b) => a - b));
    expect(board.modes).toHaveLength(1);
    expect(board.modes[0]).toMatchObject({ id: 'main', name: { uk: 'Клавіатура', en: 'Keyboard' }, auxiliaryRows: [4, 5] });
    expect(Object.keys(board.modes[0].map)).toEqual(ids(board));
    expect(board.rowFingers).toEqual({ '1': 4, '2': 3, '3': 2 });
  });

  it('places buttons on the half-unit grid', () => {
    const b = makeButtonAccordion('B').rightHand.buttons;
    const c = makeButtonAccordion('C').rightHand.buttons;
    expect(b.find((x) => x.id === 'R-r3-c7')).toEqual({ id: 'R-r3-c7', row: 3, col: 7, x: 2, y: 6, shape: 'round' });
    expect(b.find((x) => x.id === 'R-r2-c8')).toMatchObject({ x: 3, y: 7.5 });
    expect(c.find((x) => x.id === 'R-r2-c8')).toMatchObject({ x: 3, y: 8.5 });
    expect(c.find((x) => x.id === 'R-r5-c0')).toMatchObject({ x: 0, y: 2 });
  });

  it('repeats rows 1 and 2 on rows 4 and 5, one column apart', () => {
    for (const sys of ['B', 'C'] as const) {
      const board = makeButtonAccordion(sys).rightHand;
      const d = sys === 'B' ? 1 : -1;
      for (const b of board.buttons.filter((x) => x.row >= 4)) {
        const twin = `R-r${b.row - 3}-c${b.col! - d}`;
        if (!soundOf(board, 'main', twin)) continue;
        expect(firstPitch(board, 'main', b.id)).toBe(firstPitch(board, 'main', twin));
      }
    }
  });
});

describe('piano keyboard', () => {
  const board = makePianoAccordion().rightHand;
  it('has 41 keys from 53 to 93, 24 white and 17 black', () => {
    expect(board.buttons).toHaveLength(41);
    expect(board.buttons[0].id).toBe('R-k53');
    expect(board.buttons[40].id).toBe('R-k93');
    expect(board.buttons.filter((b) => b.shape === 'white')).toHaveLength(24);
    expect(board.buttons.filter((b) => b.shape === 'black')).toHaveLength(17);
    expect(board.rowFingers).toBeUndefined();
    expect(Object.keys(board)).toEqual(['kind', 'fingers', 'buttons', 'modes']);
    expect(board.modes[0].auxiliaryRows).toBeUndefined();
  });
  it.each([
    [53, 0, 'white'],
    [54, 0.5, 'black'],
    [55, 1, 'white'],
    [60, 4, 'white'],
    [93, 23, 'white'],
  ] as const)('key %i sits at y %d as a %s key', (n, y, shape) => {
    expect(board.buttons.find((b) => b.id === `R-k${n}`)).toEqual({ id: `R-k${n}`, row: 1, col: n - 53, x: 0, y, shape });
    expect(soundOf(board, 'main', `R-k${n}`)).toEqual({ pitches: [n], match: 'exact', role: 'note' });
  });
});

describe('bass converter', () => {
  it('gives the C column of a button accordion', () => {
    const left = makeButtonAccordion('B').leftHand;
    const s = (r: number) => soundOf(left, 'ready', `L-r${r}-c11`);
    expect(s(1)).toEqual({ pitches: [40, 52], match: 'pitchClass', role: 'counterbass', root: 4 });
    expect(s(2)).toEqual({ pitches: [36, 48], match: 'pitchClass', role: 'bass', root: 0 });
    expect(s(3)?.pitches).toEqual([55, 60, 64]);
    expect(s(4)?.pitches).toEqual([55, 60, 63]);
    expect(s(5)?.pitches).toEqual([58, 60, 64]);
    expect(s(6)).toEqual({ pitches: [55, 58, 64], match: 'pitchClass', role: 'diminished', root: 7 });
  });

  it.each([
    ['button-accordion-b', [3, 7, 11, 15, 19]],
    ['button-accordion-c', [3, 7, 11, 15, 19]],
    ['piano-accordion', [2, 6, 10, 14, 18]],
  ] as const)('%s marks the basses of columns %j', (id, cols) => {
    const left = builtinInstruments[id]().leftHand;
    expect(left.buttons).toHaveLength(120);
    expect(left.buttons.filter((b) => b.marker).map((b) => b.id)).toEqual(cols.map((c) => `L-r2-c${c}`));
    expect(left.buttons.find((b) => b.id === 'L-r3-c2')).toEqual({ id: 'L-r3-c2', row: 3, col: 2, x: 2, y: 1, shape: 'round' });
  });

  it('keeps every chord in 55 to 66 and every bass in 29 to 52', () => {
    for (const id of builtinIds) {
      const ready = findMode(builtinInstruments[id]().leftHand, 'ready')!;
      for (const s of Object.values(ready.map)) {
        const [lo, hi] = s.role === 'bass' || s.role === 'counterbass' ? [29, 52] : [55, 66];
        for (const p of s.pitches) expect(p >= lo && p <= hi).toBe(true);
      }
    }
  });

  it('puts the piano accordion C bass in column 10 with an unshifted diminished row', () => {
    const left = makePianoAccordion().leftHand;
    expect(soundOf(left, 'ready', 'L-r2-c10')?.pitches).toEqual([36, 48]);
    expect(soundOf(left, 'ready', 'L-r6-c10')).toMatchObject({ role: 'diminished', root: 0 });
    expect(soundOf(left, 'ready', 'L-r2-c0')?.root).toBe(10);
  });

  it.each([
    // system, button, pitch or undefined (silent)
    ['B', 'L-r3-c0', 84],
    ['B', 'L-r3-c18', 30],
    ['B', 'L-r3-c19', undefined],
    ['B', 'L-r4-c19', 28],
    ['B', 'L-r4-c0', 85],
    ['B', 'L-r5-c0', undefined],
    ['B', 'L-r6-c0', undefined],
    ['B', 'L-r6-c1', 84],
    ['C', 'L-r3-c0', undefined],
    ['C', 'L-r3-c1', 83],
    ['C', 'L-r5-c18', 30],
    ['C', 'L-r6-c19', undefined],
  ] as const)('free bass, system %s: %s sounds %s', (sys, id, pitch) => {
    const left = makeButtonAccordion(sys).leftHand;
    expect(firstPitch(left, 'selective', id)).toBe(pitch);
  });

  it.each(builtinIds)('%s: selective holds 40 Stradella basses then 77 free-bass notes', (id) => {
    const mode = findMode(builtinInstruments[id]().leftHand, 'selective')!;
    const keys = Object.keys(mode.map);
    expect(keys).toHaveLength(117);
    expect(keys.slice(0, 40).every((k) => /^L-r[12]-/.test(k))).toBe(true);
    expect(keys[40]).toMatch(/^L-r3-/);
    expect(mode.auxiliaryRows).toEqual([6]);
  });

  it('gives the customary fingers', () => {
    expect(customaryFingers).toEqual({ bass: 3, counterbass: 4, major: 2, minor: 2, seventh: 2, diminished: 2 });
  });
});
