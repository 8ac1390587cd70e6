// Notated note values: grid rounding and cutting a span into values.

export interface NoteValue {
  len: number; // in quarters
  value: number;
  dots: number;
}

export interface ValuePiece {
  tick: number;
  len: number;
  value: number;
  dots: number;
}

/** Tried in this order: the longest value that fits and stands on its own beat wins. */
export const VALUE_TABLE: readonly NoteValue[] = [
  { len: 4, value: 4, dots: 0 },
  { len: 3, value: 2, dots: 1 },
  { len: 2, value: 2, dots: 0 },
  { len: 1.5, value: 1, dots: 1 },
  { len: 1, value: 1, dots: 0 },
  { len: 0.75, value: 0.5, dots: 1 },
  { len: 0.5, value: 0.5, dots: 0 },
  { len: 0.375, value: 0.25, dots: 1 },
  { len: 0.25, value: 0.25, dots: 0 },
  { len: 0.125, value: 0.125, dots: 0 },
];

const THIRTY_SECOND = VALUE_TABLE[VALUE_TABLE.length - 1];

/** A thirty-second note: the grid onsets and ends are rounded to. */
export function gridOf(ppq: number): number {
  return ppq / 8;
}

/** Nearest multiple of the grid, halves rounded up. */
export function roundToGrid(tick: number, grid: number): number {
  return Math.floor(tick / grid + 0.5) * grid;
}

export function isMultiple(c: number, m: number): boolean {
  const q = c / m;
  return Math.abs(q - Math.round(q)) < 1e-6;
}

export function splitIntoValues(
  start: number,
  end: number,
  barStart: number,
  barEnd: number,
  ppq: number,
  rest: boolean,
): ValuePiece[] {
  const out: ValuePiece[] = [];
  eachValue(start, end, barStart, barEnd, ppq, rest, (tick, len, value, dots) => out.push({ tick, len, value, dots }));
  return out;
}

/** The pieces of splitIntoValues, handed one by one to `emit` without building a list. */
export function eachValue(
  start: number,
  end: number,
  barStart: number,
  barEnd: number,
  ppq: number,
  rest: boolean,
  emit: (tick: number, len: number, value: number, dots: number) => void,
): void {
  const g = gridOf(ppq);
  if (!(g > 0)) return;
  let p = start;
  while (end - p >= g / 2) {
    const c = p - barStart;
    let row = THIRTY_SECOND;
    for (const r of VALUE_TABLE) {
      if (r.len * ppq > end - p + g / 2) continue;
      let aligned: boolean;
      if (r.dots > 0) {
        if (rest) continue;
        aligned = isMultiple(c, 2 * r.value * ppq) || isMultiple(c, r.len * ppq);
      } else {
        aligned = isMultiple(c, r.value * ppq);
        // A half note on a weak quarter is fine when it closes the bar (3/4: quarter, half).
        if (!aligned && r.value === 2) aligned = isMultiple(c, ppq) && Math.abs(p + 2 * ppq - barEnd) <= g / 2;
      }
      if (aligned) {
        row = r;
        break;
      }
    }
    const len = Math.min(row.len * ppq, end - p);
    emit(p, len, row.value, row.dots);
    p += len;
  }
}
