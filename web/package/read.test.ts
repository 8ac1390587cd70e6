import { afterEach, describe, expect, it, vi } from 'vitest';
import { deflateSync, strToU8, unzipSync, zipSync } from 'fflate';
import { PackageError, largestPackageBytes, packageBounds, readPackage, variantList, zipLimits } from './index';
import { bombPackage, rawZip, storedEntries } from '../testing/zip-bomb';
import { seededRandom } from '../testing/random';
import { builtinIds, makeBuiltin, makeButtonAccordion, makePianoAccordion, soundOf } from '../instrument';
import { bassC, doc, ev, manifest, pack, rightC, score, zip } from '../testing/package-fixtures';
import type { SongDocument } from '../format';
import { craftedArrangements, craftedPackages } from '../testing/hostile-packages';
import { realPieces } from '../testing/dense-pieces';

function refusal(bytes: Uint8Array): PackageError {
  try {
    readPackage(bytes);
  } catch (e) {
    if (e instanceof PackageError) return e;
    throw e;
  }
  throw new Error('package was read');
}

/** A general failure: an Error that is not a PackageError. */
function generalFailure(bytes: Uint8Array): Error {
  try {
    readPackage(bytes);
  } catch (e) {
    expect(e).toBeInstanceOf(Error);
    expect(e).not.toBeInstanceOf(PackageError);
    return e as Error;
  }
  throw new Error('package was read');
}

const good = () => doc([rightC(0), bassC(0)]);
const files = (d: SongDocument) => ({ 'manifest.json': d.manifest, 'instrument.json': d.instrument, 'score.json': d.score });

describe('refusals with a code', () => {
  it.each([
    ['a text file', strToU8('just some text, not an archive')],
    ['a few bytes', new Uint8Array([0x50, 0x4b, 3])],
    ['an empty file', new Uint8Array(0)],
    ['a truncated archive', pack(good()).subarray(0, 200)],
  ])('%s is not a zip', (_w, bytes) => {
    const e = refusal(bytes);
    expect([e.code, e.message, e.issues]).toEqual(['not-zip', 'file is not a zip container', []]);
  });

  it('refuses a broken deflate stream, even in an entry nobody needs', () => {
    const bytes = pack(good(), { 'picture.png': new Uint8Array(2000).fill(7) });
    const cd = findCentral(bytes, 'picture.png');
    const local = readU32(bytes, cd + 42);
    const data = local + 30 + readU16(bytes, local + 26) + readU16(bytes, local + 28);
    bytes[data] = 0xff; // invalid block type
    expect(refusal(bytes).code).toBe('not-zip');
  });

  it('refuses an unknown compression method', () => {
    const bytes = pack(good());
    const cd = findCentral(bytes, 'score.json');
    bytes[cd + 10] = 12; // bzip2
    expect(refusal(bytes).code).toBe('not-zip');
  });

  it.each([
    ['an archive without entries', zipSync({}), 'manifest.json is missing'],
    ['documents in a folder', zip({ 'song/manifest.json': manifest(), 'song/instrument.json': {}, 'song/score.json': {} }), 'manifest.json is missing'],
    ['a capitalised name', zip({ 'manifest.json': manifest(), 'Instrument.json': {}, 'score.json': {} }), 'instrument.json is missing'],
    ['no score', zip({ 'manifest.json': manifest(), 'instrument.json': {} }), 'score.json is missing'],
  ])('%s: missing-file', (_w, bytes, message) => {
    expect([refusal(bytes).code, refusal(bytes).message]).toEqual(['missing-file', message]);
  });

  it.each([
    ['an empty manifest', { 'manifest.json': '' }, 'manifest.json is not valid JSON'],
    ['a broken manifest and no score', { 'manifest.json': '{"format":', 'instrument.json': '{}' }, 'manifest.json is not valid JSON'],
    ['a broken instrument', { 'manifest.json': manifest(), 'instrument.json': 'NaN', 'score.json': '{}' }, 'instrument.json is not valid JSON'],
  ])('%s: bad-json', (_w, entries, message) => {
    const e = refusal(zip(entries));
    expect([e.code, e.message]).toEqual(['bad-json', message]);
  });

  it.each([
    ['another letter case', { ...manifest(), format: 'BrevPack' }],
    ['null', null],
    ['a list', [manifest()]],
    ['a number', 5],
  ])('a manifest that is %s: not-brevpack', (_w, m) => {
    const e = refusal(zip({ ...files(good()), 'manifest.json': m }));
    expect([e.code, e.message]).toEqual(['not-brevpack', 'not an .brevpack file']);
  });

  it.each([
    [2, 'format version 2 is newer than supported'],
    [1.5, 'format version 1.5 is newer than supported'],
    ['2', 'format version 2 is newer than supported'],
  ])('formatVersion %j is too new', (v, message) => {
    const e = refusal(zip({ ...files(good()), 'manifest.json': { ...manifest(), formatVersion: v } }));
    expect([e.code, e.message]).toEqual(['too-new', message]);
  });

  it.each([1, undefined, null, 'abc', [2], true])('formatVersion %j is accepted', (v) => {
    const m: Record<string, unknown> = { ...manifest(), formatVersion: v };
    if (v === undefined) delete m.formatVersion;
    expect(readPackage(zip({ ...files(good()), 'manifest.json': m })).doc.manifest.format).toBe('brevpack');
  });

  it('refuses an invalid score with its errors, not its warnings', () => {
    const d = doc([rightC(0, null), bassC(0, null), { ...rightC(960), dur: 0 }, ev('X', 1000, 'R-r3-c7', [60]), rightC(1920, 9)]);
    const e = refusal(pack(d));
    expect(e.code).toBe('invalid');
    expect(e.message).toBe('3 validation errors');
    expect(e.issues.map((i) => i.code)).toEqual(['bad-duration', 'bad-hand', 'bad-finger']);
    const one = refusal(pack(doc([ev('R', 0, 'R-r9-c9', [1])])));
    expect(one.message).toBe('1 validation errors');
  });
});

describe('reading', () => {
  it('returns the warnings in order and leaves the bytes alone', () => {
    const d = doc([rightC(0, null), bassC(0, null)], { registers: { right: [{ tick: 0, register: 'violin' }], left: [] } });
    const bytes = pack(d);
    const copy = bytes.slice();
    const { doc: read, warnings } = readPackage(bytes);
    expect(warnings.map((w) => w.code)).toEqual(['unknown-register', 'missing-finger', 'missing-finger']);
    expect(bytes).toEqual(copy);
    expect(read).not.toHaveProperty('variants');
    expect(readPackage(bytes).doc).not.toBe(read);
  });

  it('ignores other entries and reads stored entries, a byte-order mark and bad UTF-8', () => {
    const d = good();
    d.manifest.meta.title = { en: 'Ï' };
    const m = new Uint8Array([0xef, 0xbb, 0xbf, ...strToU8(JSON.stringify(d.manifest).replace('Ï', '\u0001')).map((b) => (b === 1 ? 0xc3 : b))]);
    const bytes = zip({ ...files(d), 'manifest.json': m, 'cover.png': new Uint8Array([1, 2, 3]), 'notes/readme.txt': 'hi' }, 0);
    expect(readPackage(bytes).doc.manifest.meta.title.en).toBe('\ufffd');
  });

  it('decodes a large entry exactly, malformed bytes included', () => {
    const d = good();
    const head = strToU8(JSON.stringify({ ...d.manifest, pad: 0 }).slice(0, -2)); // ends in "pad":
    // Blanks up to the mark: no text of the package is that long.
    const padding = new Uint8Array(32 * 1024 - head.length - 3).fill(0x20);
    // "é" across the 32 KiB mark, then a lone continuation byte and "ї"
    const text = new Uint8Array([0x22, 0x61, 0xc3, 0xa9, 0x80, 0xd1, 0x97, 0x22]);
    const body = new Uint8Array([...head, ...padding, ...text, 0x7d]);
    expect(body.indexOf(0xc3)).toBe(32 * 1024 - 1);
    const m = readPackage(zip({ ...files(d), 'manifest.json': body })).doc.manifest as unknown as { pad: string };
    expect(m.pad).toBe('aé\ufffdї');
    expect(m.pad).toBe(new TextDecoder().decode(text.subarray(1, -1)));
  });

  it('replaces a renamed built-in layout and remaps free-bass presses', () => {
    const inst = JSON.parse(JSON.stringify(makeButtonAccordion('B')));
    inst.id = 'my-own';
    inst.name = { en: 'Mine' };
    delete inst.registers;
    inst.leftHand.modes[1].map['L-r6-c5'] = { pitches: [84], match: 'exact', role: 'note' };
    const dim = inst.leftHand.modes[0].map['L-r6-c5'].pitches;
    const events = [bassC(0), ev('L', 960, 'L-r6-c5', [84], 2), ev('L', 1920, 'L-r6-c5', dim, 2), ev('L', 2880, 'L-r6-c1', [84], 2)];
    const d = doc(events, { leftMode: [{ tick: 960, mode: 'selective' }, { tick: 1920, mode: 'ready' }, { tick: 2880, mode: 'selective' }] }, inst);
    const before = JSON.stringify(d);
    const read = readPackage(pack(d)).doc;
    expect(read.instrument).toEqual(makeButtonAccordion('B'));
    expect(read.score.events.map((e) => e.button)).toEqual(['L-r2-c11', 'L-r3-c0', 'L-r6-c5', 'L-r6-c1']);
    expect(JSON.stringify(d)).toBe(before);
  });

  it.each(builtinIds)('reads %s written as compact JSON as it reads the same layout written otherwise', (id) => {
    const inst = makeBuiltin(id)!;
    const [treble] = inst.rightHand.buttons;
    // A free-bass press: the one mode where presses can move to another button.
    const bass = inst.leftHand.buttons.find((b) => b.row === 6 && soundOf(inst.leftHand, 'selective', b.id))!;
    const d = doc(
      [ev('R', 0, treble.id, soundOf(inst.rightHand, 'main', treble.id)!.pitches, 2), ev('L', 960, bass.id, soundOf(inst.leftHand, 'selective', bass.id)!.pitches, 2)],
      { leftMode: [{ tick: 960, mode: 'selective' }] },
      inst,
    );
    const compact = readPackage(pack(d));
    const indented = readPackage(zip({ ...files(d), 'instrument.json': JSON.stringify(inst, null, 1) }));
    expect(compact).toEqual(indented);
    expect(compact.doc.instrument).toEqual(makeBuiltin(id));
    expect(compact.doc.instrument).not.toBe(readPackage(pack(d)).doc.instrument);
  });

  describe('variants', () => {
    const cGriff = () => doc([ev('R', 0, 'R-r1-c7', [60], 4)], {}, makeButtonAccordion('C'));
    const piano = () => doc([ev('R', 0, 'R-k60', [60], 1)], {}, makePianoAccordion());
    const v = (d: SongDocument) => ({ instrument: d.instrument, score: d.score });

    it('keeps the valid arrangements in order and offers them after the piece', () => {
      const broken = v(doc([ev('R', 0, 'R-k60', [61], 1)], {}, makePianoAccordion()));
      const renamed = v(piano());
      renamed.instrument = { ...renamed.instrument, id: 'keys', name: { en: 'Keys' }, registers: { right: [], left: [] }, sound: { velocity: 1 } };
      const read = readPackage(pack(good(), { 'variants.json': [v(cGriff()), broken, { instrument: null, score: score() }, renamed] })).doc;
      expect(read.variants!.map((x) => x.instrument.id)).toEqual(['button-accordion-c', 'piano-accordion']);
      expect(read.variants![1].instrument).toEqual(makePianoAccordion());
      const list = variantList(read);
      expect(list.map((x) => x.instrument.id)).toEqual(['button-accordion-b', 'button-accordion-c', 'piano-accordion']);
      expect(list[0]).toBe(read);
      expect(list[2].manifest).toBe(read.manifest);
    });

    it.each([
      ['an object', { instrument: makePianoAccordion(), score: score() }],
      ['not JSON', '[{'],
      ['a list with null', [null]],
      ['a score without leftMode', [{ instrument: makePianoAccordion(), score: { ...score(), leftMode: undefined } }]],
    ])('drops them all when variants.json is %s, and the piece opens', (_w, value) => {
      const read = readPackage(pack(good(), { 'variants.json': value })).doc;
      expect(read.variants).toEqual([]);
      expect(variantList(read)).toHaveLength(1);
    });

    it('reads arrangements with built-in instruments written compactly as it reads them written otherwise', () => {
      const list = [v(cGriff()), v(piano()), v(cGriff())];
      const indented = readPackage(pack(good(), { 'variants.json': JSON.stringify(list, null, 1) })).doc.variants;
      expect(readPackage(pack(good(), { 'variants.json': list })).doc.variants).toEqual(indented);
      expect(indented!.map((x) => x.instrument.id)).toEqual(['button-accordion-c', 'piano-accordion', 'button-accordion-c']);
    });

    const c = JSON.stringify(makeButtonAccordion('C'));
    const b = JSON.stringify(makeButtonAccordion('B'));
    const cScore = JSON.stringify(cGriff().score);
    const pianoText = JSON.stringify(v(piano()));
    it.each([
      ['a later instrument key wins', `{"instrument":${b},"score":${cScore},"instrument":${c}}`, ['button-accordion-c', 'piano-accordion']],
      ['the instrument as the only member', `{"instrument":${c}}`, ['piano-accordion']],
      ['a comma after the instrument and nothing more', `{"instrument":${c},}`, []],
    ])('an arrangement with %s', (_w, text, ids) => {
      const read = readPackage(pack(good(), { 'variants.json': `[${text},${pianoText}]` })).doc;
      expect(read.variants!.map((x) => x.instrument.id)).toEqual(ids);
    });

    it('drops a variant with an unplayable tempo', () => {
      const bad = v(piano());
      bad.score.tempo = [{ tick: 0, bpm: 0 }];
      expect(readPackage(pack(good(), { 'variants.json': [bad, v(cGriff())] })).doc.variants!.map((x) => x.instrument.id)).toEqual(['button-accordion-c']);
    });
  });
});

describe('real pieces at the size of the bounds', () => {
  it.each(realPieces.map((p) => [p.label, p] as const))('%s opens with every arrangement', (_w, p) => {
    const { doc } = readPackage(p.make());
    expect(doc.variants).toHaveLength(p.arrangements);
    expect(doc.variants!.every((v) => v.score.events.length === doc.score.events.length)).toBe(true);
  }, 60_000);

  it('65 arrangements open the piece without arrangements', () => {
    const piano = doc([ev('R', 0, 'R-k60', [60], 1)], {}, makePianoAccordion());
    const list = new Array(packageBounds.maxArrangements + 1).fill({ instrument: piano.instrument, score: piano.score });
    const read = readPackage(pack(good(), { 'variants.json': list })).doc;
    expect(read.variants).toEqual([]);
    expect(variantList(read)).toHaveLength(1);
  });
});

describe('variants.json counted as a whole, parsed item by item', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  /** The document and the JSON.parse calls its read made beyond those of the same piece without variants.json. */
  function readCountingParses(entries: Record<string, unknown>, level: 0 | 6 = 6): { doc: SongDocument; texts: string[] } {
    const parse = vi.spyOn(JSON, 'parse');
    readPackage(zip({ ...files(good()), ...Object.fromEntries(Object.entries(entries).filter(([n]) => n !== 'variants.json')) }, level));
    const baseline = parse.mock.calls.length;
    parse.mockClear();
    const read = readPackage(zip({ ...files(good()), ...entries }, level)).doc;
    const texts = parse.mock.calls.map(([t]) => t);
    parse.mockRestore();
    return { doc: read, texts: texts.slice(baseline) };
  }

  const piano = () => {
    const d = doc([ev('R', 0, 'R-k60', [60], 1)], {}, makePianoAccordion());
    return JSON.stringify({ instrument: d.instrument, score: d.score });
  };
  const item = packageBounds.maxValues.variants / 4;
  const keyed = (n: number) => `{${Array.from({ length: n }, (_, i) => `"k${i}":0`).join(',')}}`;
  // Each shape as one arrangement of `item` values, well within what one may hold.
  const shapes: [string, string][] = [
    ['empty objects', `[${'{},'.repeat(item - 2)}{}]`],
    ['empty lists', `[${'[],'.repeat(item - 2)}[]]`],
    ['zeros', `[${'0,'.repeat(item - 2)}0]`],
    ['distinct keys', keyed(item - 1)],
  ];
  // About as many values in lists of the longest any document may hold: each past a
  // list's own bound, which only the parse of its arrangement shows.
  const inLongLists = (unit: string) => {
    const list = `[${new Array<string>(packageBounds.maxEvents).fill(unit).join(',')}]`;
    return `[${new Array<string>(Math.floor(item / (packageBounds.maxEvents + 1))).fill(list).join(',')}]`;
  };
  // How many items are parsed before the list stops: a list or an object past the
  // entries or members any may have is stopped by the count, unparsed.
  const parsedBeforeTheStop: [string, string, number][] = [
    ...shapes.map(([w, one]): [string, string, number] => [w, one, 0]),
    ['empty objects in long lists', inLongLists('{}'), 1],
    ['zeros in long lists', inLongLists('0'), 1],
  ];

  it.each(shapes)('arrangements of %s past the bound for all of them together are not parsed at all', (_w, one) => {
    // Four of them and the list itself: one value past the bound.
    const { doc: read, texts } = readCountingParses({ 'variants.json': `[${new Array<string>(4).fill(one).join(',')}]` }, 0);
    expect(read.variants).toEqual([]);
    expect(read.score.events).toHaveLength(2);
    expect(texts).toEqual([]);
  }, 60_000);

  it.each(parsedBeforeTheStop)('arrangements of %s within the bound stop at the first, which is past its own', (_w, one, parsed) => {
    const { doc: read, texts } = readCountingParses({ 'variants.json': `[${new Array<string>(3).fill(one).join(',')},${piano()}]` }, 0);
    expect(read.variants).toEqual([]);
    expect(texts).toHaveLength(parsed);
  }, 60_000);

  it.each(craftedArrangements.map((p) => [p.label, p] as const))('%s: the piece opens without them, and none is parsed', (_w, p) => {
    const parse = vi.spyOn(JSON, 'parse');
    const { doc: read } = readPackage(p.make());
    expect(read.manifest.meta.title.en).toBe(p.title);
    expect(read.variants).toEqual([]);
    // The piece's own manifest and score only.
    expect(parse.mock.calls.map(([t]) => t.length).every((n) => n < 10_000)).toBe(true);
  }, 60_000);

  it.each([
    ['an item that is not JSON', '0 0'],
    ['a null item', 'null'],
    ['an item past a bound', `[${'0,'.repeat(packageBounds.maxListLength)}0]`],
    ['an item the validator cannot walk', JSON.stringify({ instrument: makePianoAccordion(), score: { ...score(), leftMode: undefined } })],
  ])('%s costs all the arrangements, and nothing after it is parsed, nor the whole text', (_w, broken) => {
    const text = `[${piano()},${broken},${piano()},${piano()}]`;
    const { doc: read, texts } = readCountingParses({ 'variants.json': text });
    expect(read.variants).toEqual([]);
    expect(texts).toHaveLength(2);
    expect(texts).not.toContain(text);
  });

  it('keeps going past an arrangement that is dropped', () => {
    const dropped = JSON.stringify({ instrument: null, score: score() });
    const { doc: read, texts } = readCountingParses({ 'variants.json': `[${piano()},${dropped},${piano()}]` });
    expect(read.variants!.map((v) => v.instrument.id)).toEqual(['piano-accordion', 'piano-accordion']);
    expect(texts).toHaveLength(3);
  });
});

describe('damaged or hostile documents', () => {
  const withScore = (s: unknown) => zip({ ...files(good()), 'score.json': s });
  const withInstrument = (i: unknown) => zip({ ...files(good()), 'instrument.json': i });

  it.each([
    ['a null instrument', withInstrument(null)],
    ['a list for an instrument', withInstrument([1])],
    ['a null score', withScore(null)],
    ['a score without events', withScore({ ...score(), events: undefined })],
    ['a text where events belong', withScore({ ...score(), events: 'abc' })],
    ['a text where the tempo belongs', withScore({ ...score(), tempo: 'fast' })],
    ['a board without buttons', withInstrument({ ...makeButtonAccordion('B'), rightHand: { kind: 'chromatic', modes: [] } })],
    ['registers without a left list', withInstrument({ ...makeButtonAccordion('B'), id: 'x', registers: { right: [] }, rightHand: { ...makeButtonAccordion('B').rightHand, buttons: [] } })],
    ['a manifest without a title', zip({ ...files(good()), 'manifest.json': { format: 'brevpack', lengthTicks: 10 } })],
    ['a huge length', zip({ ...files(good()), 'manifest.json': { ...manifest(), lengthTicks: 1e300 } })],
    ['a length as text', zip({ ...files(good()), 'manifest.json': { ...manifest(), lengthTicks: '3840' } })],
    ['a zero tempo', withScore(score([], { tempo: [{ tick: 0, bpm: 0 }] }))],
    ['a NaN-like tick', withScore(score([{ ...rightC(), tick: 'NaN' } as never]))],
    ['a huge tick', withScore(score([{ ...rightC(), tick: 1e200 } as never]))],
    ['a fractional metre', withScore(score([], { timeSignatures: [{ tick: 0, num: 0.001, den: 4 }] }))],
    ['a ppq whose bound overflows', withScore(score([], { ppq: 1e308 }))],
    ['a ppq past whole ticks a double holds', withScore(score([], { ppq: 1e11 }))],
    ['a ppq below one tick a quarter', withScore(score([], { ppq: 0.5 }))],
    ['a subnormal ppq', withScore(score([], { ppq: 5e-324 }))],
    ['a first tempo of 1e-300 bpm', withScore(score([], { tempo: [{ tick: 0, bpm: 1e-300 }] }))],
    ['a tempo just under 1 bpm', withScore(score([], { tempo: [{ tick: 0, bpm: 0.999 }] }))],
    ['a later tempo of 1e308 bpm', withScore(score([], { tempo: [{ tick: 0, bpm: 120 }, { tick: 960, bpm: 1e308 }] }))],
    ['a loudness above 1', withScore(score([], { expression: [{ tick: 0, value: 1e308, shape: 'step' }] }))],
    ['a negative loudness', withScore(score([], { expression: [{ tick: 0, value: -0.5, shape: 'step' }] }))],
  ])('%s is a general failure', (_w, bytes) => {
    generalFailure(bytes);
  });

  it.each([
    ['one tick a quarter', { ppq: 1 }],
    ['the largest ppq', { ppq: Math.floor(Number.MAX_SAFE_INTEGER / zipLimits.maxQuarters) }],
    ['1 bpm', { tempo: [{ tick: 0, bpm: 1 }] }],
    ['10000 bpm', { tempo: [{ tick: 0, bpm: 10_000 }] }],
    ['silence and full loudness', { expression: [{ tick: 0, value: 0, shape: 'step' }, { tick: 960, value: 1, shape: 'linear' }] }],
  ])('a score at the edge of what plays (%s) is read', (_w, extra) => {
    expect(readPackage(zip({ ...files(good()), 'manifest.json': manifest({ lengthTicks: 0 }), 'score.json': score([], extra) })).doc.score).toMatchObject(extra);
  });

  describe('texts and counts past the bounds', () => {
    const { maxTextLength, maxEvents, maxListLength, maxArrangements, maxValues } = packageBounds;
    const maxArrangementValues = 1 + maxValues.instrument + maxValues.score;
    const text = (n: number) => 'ё'.repeat(n);
    const titled = (title: unknown) => zip({ ...files(good()), 'manifest.json': manifest({ meta: { title: title as never } }) });
    const curve = (n: number) => Array.from({ length: n }, (_, i) => ({ tick: i, value: 0.5, shape: 'step' }));
    const piano = () => {
      const d = doc([ev('R', 0, 'R-k60', [60], 1)], {}, makePianoAccordion());
      return { instrument: d.instrument, score: d.score };
    };
    const ownName = (name: string) => ({ ...makePianoAccordion(), id: 'own', name: { en: name } });

    it.each([
      ['a title of one text too long', () => titled({ en: text(maxTextLength + 1) })],
      ['a title of a megabyte', () => titled({ en: 'x'.repeat(1 << 20) })],
      ['a language key too long', () => titled({ ['x'.repeat(maxTextLength + 1)]: 'Title' })],
      ['an instrument name too long', () => withInstrument(ownName(text(maxTextLength + 1)))],
      ['a label text too long', () => withScore(score([], { labels: [{ tick: 0, hand: 'R', text: text(maxTextLength + 1) }] }))],
      ['a long text under a key the player never reads', () => zip({ ...files(good()), 'manifest.json': { ...manifest(), notes: text(maxTextLength + 1) } })],
      ['too many presses', () => withScore(score([], { events: new Array(maxEvents + 1).fill(0) }))],
      ['too many loudness points', () => withScore(score([], { expression: curve(maxEvents + 1) }))],
      ['too many tempo changes', () => withScore(score([], { tempo: new Array(maxListLength + 1).fill({ tick: 0, bpm: 120 }) }))],
      ['too many buttons', () => withInstrument({ ...ownName('x'), rightHand: { ...makePianoAccordion().rightHand, buttons: new Array(maxListLength + 1).fill(0) } })],
      ['a mode map of too many members', () => withInstrument({ ...ownName('x'), leftHand: { ...makePianoAccordion().leftHand, modes: [{ id: 'm', name: {}, map: Object.fromEntries(Array.from({ length: maxListLength + 1 }, (_, i) => [`b${i}`, 0])) }] } })],
    ])('%s is a general failure', (_w, make) => {
      expect(generalFailure(make()).message).toMatch(/more than/);
    });

    // Counted before parsing: small lists of many values each, which no list bound sees.
    const values = (n: number) => Array.from({ length: Math.ceil(n / 1000) }, () => new Array(1000).fill(0));
    it.each([
      ['manifest.json', () => zip({ ...files(good()), 'manifest.json': { ...manifest(), extra: values(maxValues.manifest) } }), maxValues.manifest],
      ['instrument.json', () => withInstrument({ ...ownName('x'), extra: values(maxValues.instrument) }), maxValues.instrument],
      ['score.json', () => withScore({ ...score(), extra: values(maxValues.score) }), maxValues.score],
    ])('%s of too many values is a general failure', (name, make, bound) => {
      expect(generalFailure(make()).message).toContain(`${name} holds more than ${bound} values`);
    });

    // Counted before parsing too: an object past the members any object may have, a
    // list past the entries of the longest list.
    const wide = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`k${i}`, 0]));
    const members = `an object of more than ${maxListLength} members`;
    const entries = `a list of more than ${maxEvents} entries`;
    it.each([
      ['manifest.json', members, () => zip({ ...files(good()), 'manifest.json': { ...manifest(), extra: wide(maxListLength + 1) } })],
      ['instrument.json', members, () => withInstrument({ ...ownName('x'), extra: [wide(maxListLength + 1)] })],
      ['score.json', members, () => withScore({ ...score(), extra: { deeper: wide(maxListLength + 1) } })],
      ['instrument.json', entries, () => withInstrument({ ...ownName('x'), extra: { deeper: new Array(maxEvents + 1).fill(0) } })],
      ['score.json', entries, () => withScore(score([], { expression: curve(maxEvents + 1) }))],
    ])('%s with %s is a general failure', (name, what, make) => {
      expect(generalFailure(make()).message).toContain(`${name} holds ${what}`);
    });

    it.each([
      ['too many arrangements', () => new Array(maxArrangements + 1).fill(piano())],
      ['an arrangement with a name too long', () => [piano(), { ...piano(), instrument: ownName(text(maxTextLength + 1)) }]],
      ['an arrangement of too many values', () => [piano(), { ...piano(), extra: values(maxArrangementValues) }]],
      ['an arrangement nested too deeply', () => `[${JSON.stringify(piano())},${'['.repeat(zipLimits.maxDepth)}${']'.repeat(zipLimits.maxDepth)}]`],
      ['an arrangement with too many presses', () => [piano(), { ...piano(), score: score(new Array(maxEvents + 1).fill(rightC(0))) }]],
      ['an arrangement with an object of too many members', () => [piano(), { ...piano(), extra: wide(maxListLength + 1) }]],
    ])('%s leaves no arrangements, and the piece opens', (_w, make) => {
      const read = readPackage(pack(good(), { 'variants.json': make() })).doc;
      expect(read.variants).toEqual([]);
      expect(read.score.events).toHaveLength(2);
    });

    it.each([
      ['a title at the bound', () => titled({ en: text(maxTextLength) }), (d: SongDocument) => d.manifest.meta.title.en.length === maxTextLength],
      ['loudness points at the bound', () => withScore(score([], { expression: curve(maxEvents) })), (d: SongDocument) => d.score.expression.length === maxEvents],
      ['arrangements at the bound', () => pack(good(), { 'variants.json': new Array(maxArrangements).fill(piano()) }), (d: SongDocument) => d.variants!.length === maxArrangements],
      ['objects at the member bound', () => zip({ ...files(good()), 'manifest.json': { ...manifest(), extra: wide(maxListLength) }, 'variants.json': [{ ...piano(), extra: wide(maxListLength) }] }), (d: SongDocument) => d.variants!.length === 1],
    ])('%s is read', (_w, make, check) => {
      expect(check(readPackage(make()).doc)).toBe(true);
    });
  });

  describe('crafted files that a parse would blow up', () => {
    it.each(craftedPackages.map((p) => [p.label, p] as const))('%s is refused by its count', (_w, p) => {
      expect(generalFailure(p.make()).message).toMatch(/holds (more than \d+ values|lists or objects nested more than 64 deep|a list of more than \d+ entries)/);
    });
  });

  it('refuses deep nesting cleanly', () => {
    const deep = '['.repeat(100_000) + ']'.repeat(100_000);
    const m = JSON.stringify({ ...manifest(), extra: 0 }).replace('0}', `${deep}}`);
    const e = readOrError(zip({ ...files(good()), 'manifest.json': m }));
    expect(e).toBeInstanceOf(Error);
  });

  it('does not let "__proto__" keys pollute anything', () => {
    const inst = JSON.stringify(makeButtonAccordion('B')).replace('"main","name"', '"main","__proto__":{"polluted":1},"name"');
    const sc = JSON.stringify(score([{ ...rightC(), button: '__proto__' } as never])).replace('"ppq"', '"__proto__":{"polluted":2},"ppq"');
    const m = JSON.stringify(manifest()).replace('"format"', '"__proto__":{"polluted":3},"format"');
    const e = refusal(zip({ 'manifest.json': m, 'instrument.json': inst, 'score.json': sc, '__proto__': '{}' }));
    expect(e.issues.map((i) => i.code)).toEqual(['unknown-button']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('refuses archives that declare too much before inflating anything', () => {
    const big = zip({ ...files(good()), 'filler.bin': new Uint8Array(16) }, 0);
    const cd = findCentral(big, 'filler.bin');
    writeU32(big, cd + 24, zipLimits.maxTotalBytes + 1); // forged uncompressed size
    expect(generalFailure(big).message).toMatch(/more than/);

    const many: Record<string, unknown> = files(good());
    for (let i = 0; i < zipLimits.maxEntries; i++) many[`x/${i}`] = '';
    expect(generalFailure(zip(many, 0)).message).toMatch(/entries/);
  });

  it('refuses an entry that inflates beyond its declared size', () => {
    const bytes = pack(good());
    writeU32(bytes, findCentral(bytes, 'manifest.json') + 24, 10);
    const e = refusal(bytes);
    expect([e.code, e.message]).toEqual(['not-zip', 'file is not a zip container']);
  });

  it('reads its own limits as sane for real packages', () => {
    expect(() => unzipSync(pack(good()))).not.toThrow();
  });
});

describe('zip bombs', () => {
  const texts = (d: SongDocument) => ({
    'manifest.json': JSON.stringify(d.manifest),
    'instrument.json': JSON.stringify(d.instrument),
    'score.json': JSON.stringify(d.score),
    'variants.json': '[]',
  });
  const bytesOf = (t: Record<string, string>) => Object.fromEntries(Object.entries(t).map(([n, v]) => [n, strToU8(v)]));
  const MB = 1e6;

  // Each entry's text, then spaces: valid JSON at any length, so only the sizes give the bomb away.
  it.each([
    ['manifest.json', 1000 * MB, 'text'],
    ['manifest.json', 1000 * MB, 'stream'],
    ['score.json', 1000 * MB, 'text'],
    ['score.json', 1000 * MB, 'stream'],
    ['instrument.json', 1000 * MB, 'text'],
    ['instrument.json', 1000 * MB, 'stream'],
    ['variants.json', 1000 * MB, 'text'],
    ['variants.json', 1000 * MB, 'stream'],
    // About 62 MB of stream: the file is just under the largest one read.
    ['score.json', 9800 * MB, 'text'],
    ['score.json', 9800 * MB, 'stream'],
  ] as const)('a bomb in %s inflating to %d bytes, declared as long as its %s, is refused as damaged', (name, inflated, sizes) => {
    const t = texts(good());
    const bytes = bombPackage(bytesOf(t), name, t[name], inflated, sizes);
    expect(bytes.length).toBeLessThanOrEqual(largestPackageBytes);
    const e = refusal(bytes);
    expect([e.code, e.message]).toEqual(['not-zip', 'file is not a zip container']);
  });

  it('reads the same documents when the sizes tell the truth', () => {
    const t = texts(good());
    const bytes = bombPackage(bytesOf(t), 'score.json', t['score.json'], 100_000, 'stream');
    // The stream's true length declared, as an honest writer would.
    const cd = findCentral(bytes, 'score.json');
    writeU32(bytes, cd + 24, t['score.json'].length + 1 + 258 * Math.ceil((100_000 - t['score.json'].length - 1) / 258));
    expect(readPackage(bytes).doc.score.events).toHaveLength(2);
  });

  it('reads deflated entries that are larger than their text: stored blocks, incompressible bytes', () => {
    const t = texts(good());
    const random = seededRandom(7);
    const noise = Uint8Array.from({ length: 300_000 }, () => Math.floor(random() * 256));
    const scoreBytes = strToU8(t['score.json']);
    const entries = [
      ...storedEntries(bytesOf({ 'manifest.json': t['manifest.json'], 'instrument.json': t['instrument.json'] })),
      { name: 'score.json', data: deflateSync(scoreBytes, { level: 0 }), method: 8 as const, size: scoreBytes.length },
      { name: 'noise.bin', data: deflateSync(noise, { level: 9 }), method: 8 as const, size: noise.length },
    ];
    expect(entries.map((e) => e.data.length > e.size)).toEqual([false, false, true, true]);
    expect(readPackage(rawZip(entries)).doc.score.events).toHaveLength(2);
  });

  it('refuses an honest bomb by the sizes it declares, before inflating it', () => {
    const t = texts(good());
    const bytes = bombPackage(bytesOf(t), 'score.json', t['score.json'], 1000 * MB, 'stream');
    writeU32(bytes, findCentral(bytes, 'score.json') + 24, 1000 * MB);
    expect(generalFailure(bytes).message).toMatch(/more than/);
  });
});

function readOrError(bytes: Uint8Array): unknown {
  try {
    return readPackage(bytes);
  } catch (e) {
    return e;
  }
}

function readU16(b: Uint8Array, o: number) {
  return b[o] | (b[o + 1] << 8);
}
function readU32(b: Uint8Array, o: number) {
  return (b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (b[o + 3] << 24)) >>> 0;
}
function writeU32(b: Uint8Array, o: number, v: number) {
  b[o] = v & 255;
  b[o + 1] = (v >>> 8) & 255;
  b[o + 2] = (v >>> 16) & 255;
  b[o + 3] = (v >>> 24) & 255;
}
/** Offset of the central-directory header of the named entry. */
function findCentral(b: Uint8Array, name: string): number {
  for (let o = b.length - 22; o >= 0; o--) {
    if (readU32(b, o) !== 0x02014b50) continue;
    const n = readU16(b, o + 28);
    if (new TextDecoder().decode(b.subarray(o + 46, o + 46 + n)) === name) return o;
  }
  throw new Error(`no ${name}`);
}
