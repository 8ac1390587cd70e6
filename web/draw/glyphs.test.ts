// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  MusicGlyphs,
  accidentalGlyph,
  accidentalGlyphs,
  articulationGlyphs,
  dynamicText,
  flagGlyph,
  headWidth,
  loadMusicFont,
  musicFontReady,
  resetMusicFontForTests,
  restGlyph,
  timeDigit,
  wholeHeadWidth,
} from './glyphs';

const root = join(import.meta.dirname, '../..');
const fontFile = join(root, 'web/assets/font/Leland.otf');
const pkg = join(root, 'node_modules/@vexflow-fonts/leland');

/** Code points mapped by the font's cmap (format 4 and 12 subtables). */
function cmapCodePoints(buf: Buffer): Set<number> {
  const tables = buf.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const rec = 12 + i * 16;
    if (buf.toString('latin1', rec, rec + 4) === 'cmap') cmap = buf.readUInt32BE(rec + 8);
  }
  if (cmap < 0) throw new Error('no cmap');
  const out = new Set<number>();
  const n = buf.readUInt16BE(cmap + 2);
  for (let i = 0; i < n; i++) {
    const sub = cmap + buf.readUInt32BE(cmap + 4 + i * 8 + 4);
    const format = buf.readUInt16BE(sub);
    if (format === 4) {
      const segX2 = buf.readUInt16BE(sub + 6);
      const ends = sub + 14;
      const starts = ends + segX2 + 2;
      for (let s = 0; s < segX2 / 2; s++) {
        const end = buf.readUInt16BE(ends + 2 * s);
        const start = buf.readUInt16BE(starts + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) out.add(c);
      }
    } else if (format === 12) {
      const groups = buf.readUInt32BE(sub + 12);
      for (let g = 0; g < groups; g++) {
        const start = buf.readUInt32BE(sub + 16 + g * 12);
        const end = buf.readUInt32BE(sub + 20 + g * 12);
        for (let c = start; c <= end; c++) out.add(c);
      }
    }
  }
  return out;
}

describe('the font asset', () => {
  it('is the packaged Leland with its licence, unchanged', () => {
    expect(readFileSync(fontFile).equals(readFileSync(join(pkg, 'leland.otf')))).toBe(true);
    expect(readFileSync(join(root, 'web/assets/font/LICENSE.txt'), 'utf8')).toBe(readFileSync(join(pkg, 'LICENSE.txt'), 'utf8'));
    expect(readFileSync(fontFile).toString('latin1', 0, 4)).toBe('OTTO');
  });

  it('maps every code point the staff draws', () => {
    const have = cmapCodePoints(readFileSync(fontFile));
    const used = [
      ...Object.values(MusicGlyphs),
      ...[4, 2, 1, 0.5, 0.25, 0.125].map(restGlyph),
      ...[0.5, 0.25, 0.125].flatMap((v) => [flagGlyph(v, true), flagGlyph(v, false)]),
      ...[...articulationGlyphs.values()].flat(),
      timeDigit(1234567890),
      dynamicText('pmf'),
    ].join('');
    const missing = [...used].map((c) => c.codePointAt(0)!).filter((c) => !have.has(c));
    expect(missing.map((c) => c.toString(16))).toEqual([]);
  });

  it('spaces accidentals by their bounding boxes and heads by their advances', () => {
    const meta = JSON.parse(readFileSync(join(pkg, 'metadata.json'), 'utf8')) as {
      glyphBBoxes: Record<string, { bBoxNE: [number, number]; bBoxSW: [number, number] }>;
    };
    const width = (name: string): number => meta.glyphBBoxes[name].bBoxNE[0] - meta.glyphBBoxes[name].bBoxSW[0];
    expect(accidentalGlyphs[1].width).toBeCloseTo(width('accidentalSharp'), 6);
    expect(accidentalGlyphs[-1].width).toBeCloseTo(width('accidentalFlat'), 6);
    expect(accidentalGlyphs[0].width).toBeCloseTo(width('accidentalNatural'), 6);
    expect(wholeHeadWidth).toBeCloseTo(width('noteheadWhole'), 6);
    expect(headWidth).toBeCloseTo(width('noteheadBlack'), 6);
  });
});

describe('glyph tables', () => {
  it.each([
    [4, 0xe4e3],
    [2, 0xe4e4],
    [1, 0xe4e5],
    [0.5, 0xe4e6],
    [0.25, 0xe4e7],
    [0.125, 0xe4e8],
    [3, 0xe4e8],
    [0.0625, 0xe4e8],
  ])('rest of value %s is U+%s', (value, cp) => {
    expect(restGlyph(value).codePointAt(0)).toBe(cp);
  });

  it.each([
    [0.5, true, 0xe240],
    [0.5, false, 0xe241],
    [0.25, true, 0xe242],
    [0.25, false, 0xe243],
    [0.125, true, 0xe244],
    [0.125, false, 0xe245],
    [1, false, 0xe244],
  ])('flag of %s (stem up %s)', (value, up, cp) => {
    expect(flagGlyph(value, up).codePointAt(0)).toBe(cp);
  });

  it.each([
    [0, '\uE080'],
    [8, '\uE088'],
    [12, '\uE081\uE082'],
  ])('time number %s', (n, text) => {
    expect(timeDigit(n)).toBe(text);
  });

  it.each([
    ['pp', '\uE520\uE520'],
    ['mf', '\uE521\uE522'],
    ['fff', '\uE522\uE522\uE522'],
    ['sfz', '\uE522'],
    ['', ''],
  ])('dynamic %j', (mark, text) => {
    expect(dynamicText(mark)).toBe(text);
  });

  it('draws accidentals only for −1, 0 and +1', () => {
    expect(accidentalGlyph(1)?.glyph).toBe('\uE262');
    expect(accidentalGlyph(-1)?.glyph).toBe('\uE260');
    expect(accidentalGlyph(0)?.glyph).toBe('\uE261');
    expect(accidentalGlyph(null)).toBeUndefined();
    expect(accidentalGlyph(2)).toBeUndefined();
  });
});

// A stand-in for the page's font faces: load() settles as told.
class FakeFace {
  static made: FakeFace[] = [];
  static fail = false;
  status = 'unloaded';
  constructor(
    public family: string,
    public source: string,
  ) {
    FakeFace.made.push(this);
  }
  load(): Promise<FakeFace> {
    this.status = 'loading';
    return FakeFace.fail
      ? Promise.resolve().then(() => {
          this.status = 'error';
          throw new Error('network');
        })
      : Promise.resolve().then(() => {
          this.status = 'loaded';
          return this;
        });
  }
}

describe('loadMusicFont and the readiness test', () => {
  let faces: Set<FakeFace>;
  beforeEach(() => {
    resetMusicFontForTests();
    FakeFace.made = [];
    FakeFace.fail = false;
    faces = new Set();
    vi.stubGlobal('FontFace', FakeFace);
    Object.defineProperty(document, 'fonts', { configurable: true, value: Object.assign(faces, { add: (f: FakeFace) => Set.prototype.add.call(faces, f) }) });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    delete (document as unknown as { fonts?: unknown }).fonts;
    resetMusicFontForTests();
  });

  it('loads the face once, adds it, and then reports ready', async () => {
    expect(musicFontReady()).toBe(false);
    const p = loadMusicFont('/assets/Leland-x.otf');
    expect(loadMusicFont('/other.otf')).toBe(p);
    await p;
    expect(FakeFace.made).toHaveLength(1);
    expect(FakeFace.made[0].family).toBe('Leland');
    expect(FakeFace.made[0].source).toContain('/assets/Leland-x.otf');
    expect(faces.has(FakeFace.made[0])).toBe(true);
    expect(musicFontReady()).toBe(true);
  });

  it('stays not ready for good when the font fails, and the promise still settles', async () => {
    FakeFace.fail = true;
    await expect(loadMusicFont('/missing.otf')).resolves.toBeUndefined();
    expect(musicFontReady()).toBe(false);
  });

  it.each([
    ['Leland', 'loaded', true],
    ['"Leland"', 'loaded', true],
    ['Leland', 'loading', false],
    ['Bravura', 'loaded', false],
  ])('a face %s with status %s is ready: %s', (family, status, ready) => {
    faces.add(Object.assign(new FakeFace(family, ''), { status }));
    expect(musicFontReady()).toBe(ready);
  });

  it('resolves at once where the web view cannot load faces', async () => {
    vi.stubGlobal('FontFace', undefined);
    await expect(loadMusicFont('/x.otf')).resolves.toBeUndefined();
    expect(FakeFace.made).toHaveLength(0);
  });
});
