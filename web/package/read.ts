import type { Score, SongDocument, Variant } from '../format';
import { requiredEntries, supportedFormatVersion, variantsEntry } from '../format';
import { builtinIds, builtinInstruments, canonicalizeInstrument, leftModeAt, type BuiltinId, type CanonicalInstrument } from '../instrument';
import { entryText, parseListItems } from './json';
import { validateScore, type ValidationIssue } from './validate';
import { ArchiveTooLarge, unzipBounded, type EntryWatch, type Unzipped } from './zip';
import { checkBounds, maxArrangementValues, packageBounds } from './bounds';
import { JsonCounter, type CountBounds } from './count';

export type PackageErrorCode =
  | 'not-zip' | 'missing-file' | 'bad-json' | 'not-brevpack' | 'too-new' | 'invalid';

export interface ReadResult {
  doc: SongDocument;
  /** Warning-level issues of the main document, in the validator's order. */
  warnings: ValidationIssue[];
}

/** The reader's coded refusal; any other thrown error is a general failure. */
export class PackageError extends Error {
  readonly code: PackageErrorCode;
  readonly issues: ValidationIssue[];

  constructor(code: PackageErrorCode, message: string, issues: ValidationIssue[] = [], options?: ErrorOptions) {
    super(message, options);
    this.name = 'PackageError';
    this.code = code;
    this.issues = issues;
  }
}

export function isPackageError(e: unknown): e is PackageError {
  return e instanceof PackageError;
}

// Bounds on what the central directory declares, checked for the whole
// directory before any entry is inflated, so a zip bomb or a forged size cannot
// exhaust the page's memory or time. An entry that inflates beyond its declared
// size is a damaged file.
export const zipLimits = {
  maxEntries: 4096,
  maxTotalBytes: 64 * 1024 * 1024,
  /** Deepest nesting of arrays and objects accepted in one document. */
  maxDepth: 64,
  /** Longest piece, in quarter notes (over a day at 60 bpm). */
  maxQuarters: 100_000,
} as const;

/** The largest file worth reading: the reader's limit on contents, plus room for the archive's own records. */
export const largestPackageBytes = zipLimits.maxTotalBytes + 1024 * 1024;

// What keeps every time, tick and bar of a read document a finite number of
// sensible size: a quarter of at least one whole tick, and tempos from a crawl
// to far beyond any music, so the longest piece lasts at most 70 days.
export const playLimits = {
  minPpq: 1,
  minBpm: 1,
  maxBpm: 10_000,
  /** Loudness, whose square is the gain. */
  minExpression: 0,
  maxExpression: 1,
} as const;

const within = (v: unknown, low: number, high: number): v is number => finite(v) && v >= low && v <= high;

/** How each document is counted while it is inflated. */
function countBoundsOf(name: string): CountBounds | undefined {
  // The longest list any document may hold, and the most members of any object: past
  // them a document is refused after its parse too (checkBounds), at the cost of the parse.
  const common = {
    maxDepth: zipLimits.maxDepth,
    maxTextLength: packageBounds.maxTextLength,
    maxEntries: packageBounds.maxEvents,
    maxMembers: packageBounds.maxListLength,
  };
  const { maxValues } = packageBounds;
  switch (name) {
    case 'manifest.json':
      return { ...common, maxValues: maxValues.manifest };
    case 'instrument.json':
      return { ...common, maxValues: maxValues.instrument };
    case 'score.json':
      return { ...common, maxValues: maxValues.score };
    case variantsEntry:
      return { ...common, maxValues: maxValues.variants, items: { max: packageBounds.maxArrangements, maxValues: maxArrangementValues } };
    default:
      return undefined;
  }
}

function watchOf(name: string): EntryWatch | undefined {
  const bounds = countBoundsOf(name);
  if (!bounds) return undefined;
  const counter = new JsonCounter(bounds);
  return (chunk) => counter.push(chunk);
}

function unpack(bytes: Uint8Array): Unzipped {
  try {
    return unzipBounded(bytes, zipLimits, watchOf);
  } catch (e) {
    if (e instanceof ArchiveTooLarge) {
      throw new Error(`archive declares ${e.message}: more than ${zipLimits.maxEntries} entries or ${zipLimits.maxTotalBytes} bytes`, { cause: e });
    }
    throw new PackageError('not-zip', 'file is not a zip container', [], { cause: e });
  }
}

function parseText(name: string, text: string): unknown {
  try {
    return JSON.parse(text);
  } catch (e) {
    throw new PackageError('bad-json', `${name} is not valid JSON`, [], { cause: e });
  }
}

// A package usually stores a built-in layout as the compact JSON of the
// built-in instrument (the demos do). Such a text is that instrument, key order
// and all: it matches itself and remaps nothing, so it needs no parsing or
// comparing. The texts never change and are made once.
let builtinTexts: [BuiltinId, string][] | undefined;
function builtinTextsOnce(): [BuiltinId, string][] {
  return (builtinTexts ??= builtinIds.map((id) => [id, JSON.stringify(builtinInstruments[id]())]));
}

function builtinWithText(text: string): BuiltinId | undefined {
  for (const [id, t] of builtinTextsOnce()) if (t.length === text.length && t === text) return id;
  return undefined;
}

const variantHead = '{"instrument":';

/**
 * JSON.parse of one arrangement, except that an instrument written first as
 * the compact text of a built-in one is built instead of parsed. The rest must
 * start another member (`,"`): then it is valid as an object of its own exactly
 * when the whole is, and a later "instrument" key still wins, as in JSON.parse.
 */
function parseVariant(text: string, built: Set<unknown>): unknown {
  if (text.startsWith(variantHead)) {
    for (const [id, t] of builtinTextsOnce()) {
      const end = variantHead.length + t.length;
      if (text.charCodeAt(end) === 0x2c && text.charCodeAt(end + 1) === 0x22 && text.startsWith(t, variantHead.length)) {
        const instrument = builtinInstruments[id]();
        built.add(instrument);
        return { instrument, ...(JSON.parse(`{${text.slice(end + 1)}`) as object) };
      }
    }
  }
  return JSON.parse(text);
}

const has = (files: Record<string, Uint8Array>, name: string) => Object.prototype.hasOwnProperty.call(files, name);
const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

const keep = (_hand: string, _mode: string, button: string) => button;

type LooseDocument = { manifest: unknown; instrument: unknown; score: unknown };

/** Replaces a matching instrument by the built-in one and remaps the presses. */
export function canonicalizeDocument<D extends Pick<SongDocument, 'instrument' | 'score'>>(doc: D): D {
  return remapped(doc, canonicalizeInstrument(doc.instrument));
}

function remapped<D extends Pick<SongDocument, 'instrument' | 'score'>>(doc: D, { instrument, remapButton }: CanonicalInstrument): D {
  const events = doc.score.events.map((e) => {
    if (e.hand !== 'R' && e.hand !== 'L') return e;
    const mode = e.hand === 'R' ? 'main' : leftModeAt(doc, e.tick);
    return { ...e, button: remapButton(e.hand, mode, e.button) };
  });
  return { ...doc, instrument, score: { ...doc.score, events } };
}

function canonicalizable(doc: LooseDocument): boolean {
  return doc.instrument !== null && isObject(doc.score) && Object.prototype.hasOwnProperty.call(doc.score, 'events');
}

function finite(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

const metre = (v: unknown) => Number.isInteger(v) && (v as number) >= 1 && (v as number) <= 64;

/**
 * What the plan and the engine rely on beyond the validator: a title and a
 * length, usable register lists, and times they can compute without running
 * away (positive tempo and metre, bounded ticks).
 */
function assertPlayable(doc: Pick<SongDocument, 'instrument' | 'score'>, lengthTicks: number): void {
  const fail = (what: string): never => {
    throw new Error(`package is not usable: ${what}`);
  };
  const { score, instrument } = doc;
  if (!finite(score.ppq) || score.ppq < playLimits.minPpq) fail('ppq');
  // Checked as computed: a product that overflowed, or left the whole numbers
  // a double holds exactly, would bound nothing.
  const limit = score.ppq * zipLimits.maxQuarters;
  if (!(limit <= Number.MAX_SAFE_INTEGER)) fail('ppq');
  const tickOk = (t: unknown) => finite(t) && Math.abs(t) <= limit;
  if (!(finite(lengthTicks) && lengthTicks >= 0 && lengthTicks <= limit)) fail('lengthTicks');
  if (instrument.registers != null) {
    const r = instrument.registers as unknown;
    if (!isObject(r)) fail('registers');
    for (const side of ['right', 'left'] as const) {
      const l = (r as Record<string, unknown>)[side];
      if (!Array.isArray(l)) fail(`${side} registers`);
      for (const reg of l as unknown[]) {
        if (!isObject(reg) || typeof reg.id !== 'string' || !Array.isArray(reg.reeds) || reg.reeds.length === 0) fail(`${side} registers`);
        for (const reed of (reg as { reeds: unknown[] }).reeds) {
          if (!isObject(reed) || !finite(reed.offset) || (reed.detune !== undefined && !finite(reed.detune))) fail('reeds');
        }
      }
    }
  }
  for (const t of score.tempo) {
    if (!isObject(t) || !tickOk(t.tick) || !within(t.bpm, playLimits.minBpm, playLimits.maxBpm)) fail('tempo');
  }
  for (const s of score.timeSignatures) {
    if (!isObject(s) || !tickOk(s.tick) || !metre(s.num) || !metre(s.den)) fail('time signatures');
  }
  for (const x of score.expression) {
    if (!isObject(x) || !tickOk(x.tick) || !within(x.value, playLimits.minExpression, playLimits.maxExpression)) fail('expression');
  }
  for (const m of score.leftMode) if (!isObject(m) || !tickOk(m.tick)) fail('leftMode');
  const regs = (score.registers ?? {}) as Partial<Score['registers']>;
  for (const side of ['right', 'left'] as const) {
    for (const c of regs[side] ?? []) if (!isObject(c) || !tickOk(c.tick)) fail('register changes');
  }
  for (const e of score.events) {
    if (!tickOk(e.tick) || !tickOk(e.tick + e.dur)) fail('event ticks');
    if (!e.pitches.every(finite)) fail('event pitches');
  }
}

/**
 * Turns the bytes of a .brevpack into a document, or refuses it with a
 * PackageError; a document of an unusable shape gives a plain Error.
 */
export function readPackage(bytes: Uint8Array): ReadResult {
  try {
    return read(bytes);
  } catch (e) {
    if (e instanceof PackageError) throw e;
    throw new Error(`package could not be read: ${e instanceof Error ? e.message : String(e)}`, { cause: e });
  }
}

function read(bytes: Uint8Array): ReadResult {
  const { files, stopped } = unpack(bytes);

  const parsed: unknown[] = [];
  let builtin: BuiltinId | undefined;
  for (const name of requiredEntries) {
    // Past a bound of its count: nothing was parsed, and the rest of it was not even inflated.
    if (stopped.has(name)) throw new Error(`${name} holds ${(stopped.get(name) as Error).message}`, { cause: stopped.get(name) });
    if (!has(files, name)) throw new PackageError('missing-file', `${name} is missing`);
    const text = entryText(files[name]);
    if (name === 'instrument.json') builtin = builtinWithText(text);
    parsed.push(name === 'instrument.json' && builtin ? builtinInstruments[builtin]() : parseText(name, text));
  }
  const [manifest, instrument, score] = parsed;

  if (!isObject(manifest) || manifest.format !== 'brevpack') throw new PackageError('not-brevpack', 'not an .brevpack file');
  const version = manifest.formatVersion;
  if ((typeof version === 'number' || typeof version === 'string') && Number(version) > supportedFormatVersion) {
    throw new PackageError('too-new', `format version ${String(version)} is newer than supported`);
  }

  // Built-in layouts are the player's own and need no bounds.
  for (const value of builtin ? [manifest, score] : [manifest, instrument, score]) checkBounds(value);

  const meta = manifest.meta;
  if (!isObject(meta) || !isObject(meta.title)) throw new Error('package is not usable: meta.title');
  const lengthTicks = manifest.lengthTicks as number;

  const loose: LooseDocument = { manifest, instrument, score };
  let doc = loose as SongDocument;
  if (canonicalizable(loose)) doc = builtin ? remapped(doc, { instrument: doc.instrument, remapButton: keep }) : canonicalizeDocument(doc);
  const issues = validateScore(doc);
  const errors = issues.filter((i) => i.level === 'error');
  if (errors.length > 0) throw new PackageError('invalid', `${errors.length} validation errors`, errors);
  assertPlayable(doc, lengthTicks);

  if (has(files, variantsEntry) || stopped.has(variantsEntry)) doc.variants = readVariants(files, doc.manifest, lengthTicks);
  return { doc, warnings: issues.filter((i) => i.level === 'warning') };
}

/**
 * The arrangements that pass; none when variants.json is past a bound or
 * wrong in any way, and the piece still opens. Each arrangement is parsed,
 * checked and dropped or kept before the next is parsed, so only the kept
 * ones are held at once. The first item that is not JSON, or that is past a
 * bound or of a shape the validator cannot walk, costs all of them: nothing
 * after it is parsed, and the whole text is never parsed to find out why,
 * since a parse would build every item before it failed.
 */
function readVariants(files: Record<string, Uint8Array>, manifest: SongDocument['manifest'], lengthTicks: number): Variant[] {
  if (!has(files, variantsEntry)) return []; // stopped by its count
  const built = new Set<unknown>();
  const list = parseListItems(files[variantsEntry], (text) => arrangement(parseVariant(text, built), manifest, lengthTicks, built));
  // Not a list of items (an empty list too): no arrangements.
  if (list === undefined) return [];
  return list.values.filter((v): v is Variant => v !== undefined);
}

/** One arrangement of variants.json, canonical; undefined when it is dropped; throws when variants.json is wrong. */
function arrangement(entry: unknown, manifest: SongDocument['manifest'], lengthTicks: number, built: Set<unknown>): Variant | undefined {
  // A null entry cannot be walked; any other value without an instrument is dropped.
  if (entry == null) throw new Error('a null arrangement');
  const e = entry as Record<string, unknown>;
  checkBounds(built.has(e.instrument) ? { ...e, instrument: null } : e);
  const loose: LooseDocument = { manifest, instrument: e.instrument, score: e.score };
  if (loose.instrument == null || !canonicalizable(loose)) return undefined;
  const d = loose as SongDocument;
  const v = built.has(d.instrument) ? remapped(d, { instrument: d.instrument, remapButton: keep }) : canonicalizeDocument(d);
  if (validateScore(v).some((i) => i.level === 'error')) return undefined;
  try {
    assertPlayable(v, lengthTicks);
  } catch {
    return undefined; // an arrangement the player cannot use is dropped; the piece opens without it
  }
  return { instrument: v.instrument, score: v.score };
}

/** What the instrument choice offers: the document, then each variant. */
export function variantList(doc: SongDocument): SongDocument[] {
  const out: SongDocument[] = [doc];
  for (const v of doc.variants ?? []) out.push({ manifest: doc.manifest, instrument: v.instrument, score: v.score });
  return out;
}
