// Documents whose numbers are pushed to the edges of what JSON can carry, for
// the property tests of the reader and of what is built from a read document.
import type { SongDocument } from '../format';
import { makeButtonAccordion, soundOf } from '../instrument';
import { buildDocument, buildEvent, buildManifest, buildScore, idSequence } from './score-builder';

/** Values that break arithmetic: zeros, subnormals, the largest doubles, integers past 2^53, negatives. */
export const extremeNumbers: readonly number[] = [
  0, -0, 5e-324, 2.2250738585072014e-308, 1e-300, 1e-7, 0.5, 1, 3, 64, 65,
  7.5, -1, -960, 2 ** 31, 2 ** 32, -(2 ** 31), 1e15, 2 ** 53 + 2, 2 ** 63, 1e21, 1e300, 1e308, Number.MAX_VALUE, -1e308,
];

/** A small piece that uses every timed list of a score, so that each number is read somewhere. */
export function busyDocument(): SongDocument {
  const id = idSequence();
  const instrument = makeButtonAccordion('B');
  const second = soundOf(instrument.rightHand, 'main', 'R-r2-c7')?.pitches ?? [];
  const events = [
    buildEvent({ id: id(), hand: 'R', tick: 0, dur: 480, button: 'R-r3-c7', pitches: [60], finger: 2 }),
    buildEvent({ id: id(), hand: 'L', tick: 0, dur: 960, button: 'L-r2-c11', pitches: [36, 48], finger: 3 }),
    buildEvent({ id: id(), hand: 'R', tick: 480, dur: 480, button: 'R-r2-c7', pitches: [...second], finger: 3, alter: 1, articulations: ['staccato'] }),
    buildEvent({ id: id(), hand: 'R', tick: 3840, dur: 1920, button: 'R-r3-c7', pitches: [60], finger: 2, articulations: ['accent'] }),
  ];
  return buildDocument({
    manifest: buildManifest({ lengthTicks: 7680 }),
    instrument,
    score: buildScore({
      tempo: [{ tick: 0, bpm: 100 }, { tick: 3840, bpm: 88 }],
      timeSignatures: [{ tick: 0, num: 2, den: 4 }, { tick: 1920, num: 3, den: 4 }],
      keySignatures: [{ tick: 0, fifths: 1 }, { tick: 3840, fifths: -2 }],
      expression: [{ tick: 0, value: 0.5, shape: 'step' }, { tick: 3840, value: 0.9, shape: 'linear' }],
      leftMode: [{ tick: 3840, mode: 'selective' }],
      registers: { right: [{ tick: 0, register: 'clarinet' }], left: [{ tick: 960, register: 'bass' }] },
      events,
      slurs: [{ from: 1, to: 3 }],
      dynamics: [{ tick: 0, mark: 'mf' }, { tick: 960, end: 3840, mark: 'cresc' }],
      bellows: [{ tick: 0, dir: 'push' }, { tick: 1920, dir: 'pull' }],
      labels: [{ tick: 480, hand: 'R', text: 'a' }],
      hints: [{ hand: 'R', tick: 1920, pitch: 64, alter: -1 }],
    }),
  });
}

type Path = (string | number)[];

/** Every number of the manifest and the score, as a path from the document. */
export function numericPaths(doc: SongDocument): Path[] {
  const out: Path[] = [];
  const walk = (value: unknown, path: Path) => {
    if (typeof value === 'number') out.push(path);
    else if (Array.isArray(value)) value.forEach((v, i) => walk(v, [...path, i]));
    else if (value !== null && typeof value === 'object') for (const [k, v] of Object.entries(value)) walk(v, [...path, k]);
  };
  walk(doc.manifest, ['manifest']);
  walk(doc.score, ['score']);
  return out;
}

/** A copy of the document with the number at each path replaced. */
export function withNumbers(doc: SongDocument, changes: readonly [Path, number][]): SongDocument {
  const copy = structuredClone(doc);
  for (const [path, value] of changes) {
    let at = copy as unknown as Record<string | number, unknown>;
    for (const key of path.slice(0, -1)) at = at[key] as Record<string | number, unknown>;
    at[path[path.length - 1]] = value;
  }
  return copy;
}

/** The paths of the numbers in a value that are not finite, for the failure message. */
export function nonFinitePaths(value: unknown, path = '', seen = new Set<unknown>()): string[] {
  if (typeof value === 'number') return Number.isFinite(value) ? [] : [`${path || '.'} = ${value}`];
  if (value === null || typeof value !== 'object' || seen.has(value)) return [];
  seen.add(value);
  const entries = value instanceof Map ? [...value.entries()] : Object.entries(value);
  return entries.flatMap(([k, v]) => nonFinitePaths(v, `${path}.${String(k)}`, seen));
}
