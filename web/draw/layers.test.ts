import { describe, expect, it } from 'vitest';
import { piecesAround } from './layers';
import type { PixelRect } from './layers';

const hole = (x0: number, y0: number, x1: number, y1: number): PixelRect => ({ x0, y0, x1, y1 });

/** How many pieces hold each pixel of the w by h rectangle. */
function coverage(w: number, h: number, pieces: PixelRect[]): Uint8Array {
  const n = new Uint8Array(w * h);
  for (const p of pieces) {
    expect(p.x0 >= 0 && p.y0 >= 0 && p.x1 <= w && p.y1 <= h && p.x1 > p.x0 && p.y1 > p.y0).toBe(true);
    for (let y = p.y0; y < p.y1; y++) for (let x = p.x0; x < p.x1; x++) n[y * w + x]++;
  }
  return n;
}

const inHole = (holes: PixelRect[], x: number, y: number) => holes.some((r) => x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1);

describe('piecesAround', () => {
  it.each<[string, number, number, PixelRect[], number]>([
    ['no holes', 20, 10, [], 1],
    ['one hole inside', 20, 10, [hole(5, 2, 15, 8)], 4],
    // Two boards on one level: a band above, three pieces beside, a band below.
    ['two holes side by side', 30, 10, [hole(3, 2, 10, 8), hole(18, 2, 26, 8)], 5],
    ['holes at different heights', 30, 12, [hole(3, 1, 10, 11), hole(18, 3, 26, 7)], 9],
    ['overlapping holes', 20, 10, [hole(2, 2, 12, 8), hole(8, 4, 16, 9)], 8],
    ['a hole over an edge', 20, 10, [hole(-5, -5, 8, 4)], 2],
    ['a hole over everything', 8, 8, [hole(-1, -1, 9, 9)], 0],
    ['a hole outside', 8, 8, [hole(10, 10, 20, 20)], 1],
    ['an empty hole', 8, 8, [hole(4, 4, 4, 6)], 1],
  ])('%s: every pixel outside the holes once, none inside', (_n, w, h, holes, count) => {
    const pieces = piecesAround(w, h, holes);
    expect(pieces).toHaveLength(count);
    const n = coverage(w, h, pieces);
    for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) expect(n[y * w + x]).toBe(inHole(holes, x, y) ? 0 : 1);
  });

  it('an empty picture has no pieces', () => {
    expect(piecesAround(0, 10, [])).toEqual([]);
    expect(piecesAround(10, Number.NaN, [])).toEqual([]);
  });
});
