// Packages that cost a reader dearly, made in memory for the tests and the
// benchmarks of opening them: zip bombs, texts and lists far past any real
// piece, and long pieces that are still valid.
import { strToU8, zipSync } from 'fflate';
import type { ScoreEvent, SongDocument } from '../format';
import { makeButtonAccordion, makePianoAccordion, soundOf } from '../instrument';
import { buildDocument, buildEvent, buildManifest, buildScore } from './score-builder';
import { bombPackage, rawZip, repeatStream, storedEntries, streamSize, type StreamPart } from './zip-bomb';
import { packageBounds } from '../package';

const MB = 1e6;

/** The documents of a package as JSON texts: indented manifest, compact others. */
export function documentTexts(doc: SongDocument): Record<string, string> {
  const texts: Record<string, string> = {
    'manifest.json': JSON.stringify(doc.manifest, null, 2),
    'instrument.json': JSON.stringify(doc.instrument),
    'score.json': JSON.stringify(doc.score),
  };
  if (doc.variants) texts['variants.json'] = JSON.stringify(doc.variants);
  return texts;
}

export function zipTexts(texts: Record<string, string>, level: 1 | 6 = 6): Uint8Array {
  return zipSync(Object.fromEntries(Object.entries(texts).map(([n, t]) => [n, [strToU8(t), { level }]])));
}

/** A valid piece of `count` presses on the B-griff accordion: a melody and a bass every half note. */
export function longPiece(count: number, title = 'Long'): SongDocument {
  const instrument = makeButtonAccordion('B');
  const right = instrument.rightHand.buttons.filter((b) => b.row <= 3).map((b) => b.id);
  const basses = instrument.leftHand.buttons.filter((b) => b.row === 2).map((b) => b.id);
  const events: ScoreEvent[] = [];
  for (let tick = 0, i = 0; events.length < count; tick += 480, i++) {
    const button = right[i % right.length];
    const pitches = soundOf(instrument.rightHand, 'main', button)!.pitches;
    events.push(buildEvent({ id: events.length + 1, hand: 'R', tick, dur: 420, button, pitches, finger: (i % 5) + 1 }));
    if (tick % 960 === 0 && events.length < count) {
      const bass = basses[(i >> 1) % basses.length];
      const sound = soundOf(instrument.leftHand, 'ready', bass)!;
      events.push(buildEvent({ id: events.length + 1, hand: 'L', tick, dur: 900, button: bass, pitches: sound.pitches, finger: 3 }));
    }
  }
  const end = events[events.length - 1].tick + 960;
  const manifest = buildManifest({ meta: { title: { en: title } }, lengthTicks: end });
  return buildDocument({ manifest, instrument, score: buildScore({ events }) });
}

/** A small valid piece: the documents hostile packages are built around. */
export function smallPiece(title = 'Small'): SongDocument {
  return longPiece(8, title);
}

/** How a hostile package must end: refused as a damaged file, as a file that could not be loaded, or opened. */
export type HostileOutcome = 'not-zip' | 'load' | 'opens';

export interface HostilePackage {
  label: string;
  outcome: HostileOutcome;
  /** The title shown when it opens. */
  title?: string;
  make(): Uint8Array;
}

const withTitle = (title: string) => {
  const d = smallPiece();
  d.manifest.meta.title = { en: title };
  return zipTexts(documentTexts(d));
};

function bomb(name: string, inflated: number, sizes: 'text' | 'stream'): Uint8Array {
  const piece = smallPiece('Bomb');
  piece.variants = [];
  const texts = documentTexts(piece);
  const files = Object.fromEntries(Object.entries(texts).map(([n, t]) => [n, strToU8(t)]));
  return bombPackage(files, name, texts[name], inflated, sizes);
}

/** Many presses that each parse but are never checked: the reader must refuse them by count. */
function notes(count: number): Uint8Array {
  const piece = smallPiece('Notes');
  const one = JSON.stringify(piece.score.events[0]);
  const score = JSON.stringify({ ...piece.score, events: [] }).replace('"events":[]', `"events":[${new Array<string>(count).fill(one).join(',')}]`);
  return zipTexts({ ...documentTexts(piece), 'score.json': score }, 1);
}

function arrangements(count: number): Uint8Array {
  const piano = buildDocument({ instrument: makePianoAccordion(), score: buildScore({ events: [buildEvent({ id: 1, hand: 'R', tick: 0, button: 'R-k60', pitches: [60], finger: 1 })] }) });
  const piece = smallPiece('Arranged');
  piece.variants = new Array(count).fill({ instrument: piano.instrument, score: piano.score });
  return zipTexts(documentTexts(piece));
}

const craftedTitle = 'Crafted';
const MiB = 1024 * 1024;

/**
 * A small valid piece whose document `name` holds one more member, "extra",
 * written as the parts of a deflate stream that repeats a few bytes millions
 * of times: within the deflate ratio and the contents' limit of 64 MiB, a few
 * hundred kilobytes that a parse would turn into millions of values.
 */
function crafted(name: string, extra: readonly StreamPart[]): Uint8Array {
  const texts = documentTexts(smallPiece(craftedTitle));
  const text = texts[name].trimEnd();
  const parts: StreamPart[] = [strToU8(`${text.slice(0, -1)},"extra":`), ...extra, strToU8('}')];
  if (streamSize(parts) > 64 * MiB) throw new Error('past the contents the reader accepts');
  const others = storedEntries(Object.fromEntries(Object.entries(texts).filter(([n]) => n !== name).map(([n, t]) => [n, strToU8(t)])));
  return rawZip([...others, { name, data: repeatStream(parts), method: 8, size: streamSize(parts) }]);
}

/** Copies of 258 bytes for about `bytes` bytes. */
const copiesFor = (bytes: number) => Math.floor(bytes / 258);

/** Small files that a parse would blow up, one for each document and shape. */
export const craftedPackages: readonly HostilePackage[] = [
  {
    label: 'a manifest of 21 M empty objects',
    outcome: 'load',
    make: () => crafted('manifest.json', [strToU8('[{},{}'), { copies: copiesFor(63e6), distance: 3 }, strToU8(']')]),
  },
  {
    label: 'a manifest of lists nested 32 M deep',
    outcome: 'load',
    make: () => crafted('manifest.json', [strToU8('['), { copies: copiesFor(32e6), distance: 1 }, strToU8(']'), { copies: copiesFor(32e6), distance: 1 }]),
  },
  {
    label: 'a score of 32 M numbers',
    outcome: 'load',
    make: () => crafted('score.json', [strToU8('[0,0'), { copies: copiesFor(64e6), distance: 2 }, strToU8(']')]),
  },
  {
    label: 'an instrument of 21 M empty texts',
    outcome: 'load',
    make: () => crafted('instrument.json', [strToU8('["",""'), { copies: copiesFor(63e6), distance: 3 }, strToU8(']')]),
  },
];

/** The title of the piece around crafted arrangements, which opens without them. */
export const craftedArrangementsTitle = 'Crafted arrangements';

/** Values of one arrangement at most, as its count allows. */
const arrangementValues = 1 + packageBounds.maxValues.instrument + packageBounds.maxValues.score;

/** A small valid piece whose variants.json is written as the parts (see `crafted`). */
function craftedVariants(parts: readonly StreamPart[]): Uint8Array {
  if (streamSize(parts) > 64 * MiB) throw new Error('past the contents the reader accepts');
  const texts = documentTexts(smallPiece(craftedArrangementsTitle));
  const documents = storedEntries(Object.fromEntries(Object.entries(texts).map(([n, t]) => [n, strToU8(t)])));
  return rawZip([...documents, { name: 'variants.json', data: repeatStream(parts), method: 8, size: streamSize(parts) }]);
}

/**
 * `count` arrangements, each a list of `unit` (`{}`, `[]` or `0`) repeated to
 * just within the values one arrangement may hold, then `last` as one more
 * item when given.
 */
function repeatedArrangements(count: number, unit: '{}' | '[]' | '0', last?: string): StreamPart[] {
  const distance = unit.length + 1;
  const copies = Math.floor((arrangementValues - 3) / (258 / distance));
  const item: StreamPart[] = [strToU8(`[${unit},${unit}`), { copies, distance: distance as 2 | 3 }, strToU8(']')];
  const parts: StreamPart[] = [strToU8('[')];
  for (let i = 0; i < count; i++) parts.push(...(i > 0 ? [strToU8(','), ...item] : item));
  parts.push(strToU8(last === undefined ? ']' : `,${last}]`));
  return parts;
}

/** `count` objects of as many distinct keys as one arrangement may hold values, then `last`: incompressible, so zipped as it is. */
function distinctKeys(count: number, last: string): Uint8Array {
  const digits = '0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz';
  const key = (n: number) => digits[n % 62] + digits[Math.floor(n / 62) % 62] + digits[Math.floor(n / 3844) % 62] + digits[Math.floor(n / 238_328) % 62];
  const members = Array.from({ length: arrangementValues - 1 }, (_, i) => `"${key(i)}":0`);
  const object = `{${members.join(',')}}`;
  const texts = documentTexts(smallPiece(craftedArrangementsTitle));
  return zipTexts({ ...texts, 'variants.json': `[${new Array<string>(count).fill(object).join(',')},${last}]` }, 1);
}

/**
 * Arrangements that a parse would blow up, each within the values one
 * arrangement may hold: millions of values in a package of a hundred
 * kilobytes, a broken last item that only a parse of the whole text would
 * report, or keys that no deflate shrinks much. Each piece opens without them.
 */
export const craftedArrangements: readonly HostilePackage[] = [
  { label: '20 arrangements of 1.1 M empty objects', make: () => craftedVariants(repeatedArrangements(20, '{}')) },
  { label: '19 arrangements of 1.1 M empty objects, the last item broken', make: () => craftedVariants(repeatedArrangements(19, '{}', '0 0')) },
  { label: '19 arrangements of 1.1 M empty lists, the last item broken', make: () => craftedVariants(repeatedArrangements(19, '[]', '0 0')) },
  { label: '29 arrangements of 1.1 M zeros, the last item broken', make: () => craftedVariants(repeatedArrangements(29, '0', '0 0')) },
  { label: '6 objects of 1.1 M distinct keys, the last item broken', make: () => distinctKeys(6, '0 0') },
].map((p) => ({ ...p, outcome: 'opens' as const, title: craftedArrangementsTitle }));

/** A score of as many values as a score may hold, past a list bound that only its parse shows. */
function scoreAtItsBound(): Uint8Array {
  const piece = smallPiece('Score at its bound');
  const rows = Math.floor((packageBounds.maxValues.score - 25 * (packageBounds.maxEvents + 1)) / 1001);
  const extra = Array.from({ length: rows }, () => new Array<number>(1000).fill(0));
  const events = new Array(packageBounds.maxEvents + 1).fill(piece.score.events[0]);
  return zipTexts({ ...documentTexts(piece), 'score.json': JSON.stringify({ ...piece.score, events, extra }) });
}

/** As many arrangements as fit the contents' limit, each at its value bound and each dropped. */
function arrangementsAtTheirBound(): Uint8Array {
  const piece = smallPiece(arrangedTitle);
  const values = packageBounds.maxValues.score;
  const one = `{"instrument":null,"score":[${new Array<string>(Math.floor(values / 1000)).fill(`[${'0,'.repeat(998)}0]`).join(',')}]}`;
  const count = Math.min(packageBounds.maxArrangements, Math.floor((60 * MiB) / one.length));
  return zipTexts({ ...documentTexts(piece), 'variants.json': `[${new Array<string>(count).fill(one).join(',')}]` }, 1);
}

const arrangedTitle = 'Arrangements at their bound';

/** The title of the valid piece that fills every bound. */
export const boundsPieceTitle = 'At the bounds';

/** A valid piece as long as the bounds allow, with as many tempo changes, labels, hints and dynamics. */
function atTheBounds(): Uint8Array {
  const piece = longPiece(packageBounds.maxEvents, boundsPieceTitle);
  const marks = packageBounds.maxListLength;
  const end = piece.manifest.lengthTicks;
  const at = (i: number) => Math.floor((i * end) / marks);
  Object.assign(piece.score, {
    tempo: Array.from({ length: marks }, (_, i) => ({ tick: at(i), bpm: 90 + (i % 40) })),
    labels: Array.from({ length: marks }, (_, i) => ({ tick: at(i), hand: i % 2 ? 'L' : 'R', text: `label ${i}` })),
    hints: Array.from({ length: marks }, (_, i) => ({ tick: at(i), hand: 'R', pitch: 60 + (i % 12) })),
    dynamics: Array.from({ length: marks }, (_, i) => ({ tick: at(i), mark: ['p', 'mf', 'f'][i % 3] })),
  });
  return zipTexts(documentTexts(piece));
}

/** The hostile packages of the reader's benchmark and end-to-end case, each with the outcome it must have. */
export const hostilePackages: readonly HostilePackage[] = [
  { label: 'manifest bomb, 1 GB, its text declared', outcome: 'not-zip', make: () => bomb('manifest.json', 1000 * MB, 'text') },
  { label: 'manifest bomb, 1 GB, its stream declared', outcome: 'not-zip', make: () => bomb('manifest.json', 1000 * MB, 'stream') },
  { label: 'score.json bomb, 1 GB', outcome: 'not-zip', make: () => bomb('score.json', 1000 * MB, 'text') },
  { label: 'score.json bomb, 1 GB, its stream declared', outcome: 'not-zip', make: () => bomb('score.json', 1000 * MB, 'stream') },
  { label: 'instrument.json bomb, 1 GB', outcome: 'not-zip', make: () => bomb('instrument.json', 1000 * MB, 'stream') },
  { label: 'variants.json bomb, 1 GB', outcome: 'not-zip', make: () => bomb('variants.json', 1000 * MB, 'stream') },
  { label: 'score.json bomb, 4 GB', outcome: 'not-zip', make: () => bomb('score.json', 4000 * MB, 'text') },
  { label: 'bomb near the largest file, its text declared', outcome: 'not-zip', make: () => bomb('score.json', 9800 * MB, 'text') },
  { label: 'bomb near the largest file, its stream declared', outcome: 'not-zip', make: () => bomb('score.json', 9800 * MB, 'stream') },
  { label: 'a 1 MB title', outcome: 'load', make: () => withTitle('t'.repeat(MB)) },
  { label: 'a 10 MB title', outcome: 'load', make: () => withTitle('t'.repeat(10 * MB)) },
  { label: '1,000 arrangements', outcome: 'opens', title: 'Arranged', make: () => arrangements(1000) },
  { label: '700,000 notes', outcome: 'load', make: () => notes(700_000) },
  { label: 'a valid piece at every bound', outcome: 'opens', title: boundsPieceTitle, make: atTheBounds },
  { label: 'a score of a million values, refused after its parse', outcome: 'load', make: scoreAtItsBound },
  { label: 'arrangements at their value bound, filling the contents', outcome: 'opens', title: arrangedTitle, make: arrangementsAtTheirBound },
  ...craftedPackages,
  ...craftedArrangements,
];
