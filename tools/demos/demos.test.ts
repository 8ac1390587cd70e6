import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { strFromU8, unzipSync } from 'fflate';
import { buildDemos, demoDir, demoNames } from './build';
import { PackageError, readPackage, packageLanguages, type Score, type SongDocument } from '../../web/package';
import { makeButtonAccordion, makePianoAccordion } from '../../web/instrument';

const committed = (name: string) => new Uint8Array(readFileSync(join(demoDir, `${name}.brevpack`)));
const read = (name: string) => readPackage(committed(name));
const entriesOf = (bytes: Uint8Array) => unzipSync(bytes);

/** Seconds of a tick under a sorted tempo list, as the player times it. */
function seconds(score: Score, tick: number): number {
  let t = 0;
  for (let i = 0; i < score.tempo.length; i++) {
    const from = score.tempo[i].tick;
    const to = i + 1 < score.tempo.length ? Math.min(score.tempo[i + 1].tick, tick) : tick;
    if (to > from) t += ((to - from) / score.ppq) * (60 / score.tempo[i].bpm);
  }
  return t;
}

describe('the committed demos', () => {
  it('are exactly what the generator builds', () => {
    const built = buildDemos();
    for (const name of demoNames) expect(Buffer.from(committed(name)).equals(Buffer.from(built[name]))).toBe(true);
    const again = buildDemos();
    for (const name of demoNames) expect(again[name]).toEqual(built[name]);
  });

  it.each(demoNames)('%s reads with no warning', (name) => {
    const { warnings } = read(name);
    expect(warnings).toEqual([]);
  });

  it.each(demoNames)('%s stores deflated entries in order, flags 0, no comment', (name) => {
    const b = committed(name);
    const eocd = b.length - 22;
    expect([b[eocd], b[eocd + 1], b[eocd + 2], b[eocd + 3]]).toEqual([0x50, 0x4b, 5, 6]);
    expect(b[eocd + 20] | (b[eocd + 21] << 8)).toBe(0); // comment length
    const names: string[] = [];
    let o = b[eocd + 16] | (b[eocd + 17] << 8) | (b[eocd + 18] << 16);
    while (b[o] === 0x50 && b[o + 1] === 0x4b && b[o + 2] === 1 && b[o + 3] === 2) {
      expect(b[o + 8] | (b[o + 9] << 8)).toBe(0); // flags
      expect(b[o + 10]).toBe(8); // deflated
      const n = b[o + 28] | (b[o + 29] << 8);
      names.push(strFromU8(b.subarray(o + 46, o + 46 + n)));
      o += 46 + n + (b[o + 30] | (b[o + 31] << 8)) + (b[o + 32] | (b[o + 33] << 8));
    }
    const expected = ['manifest.json', 'instrument.json', 'score.json'];
    expect(names).toEqual(name === 'ode-to-joy' ? [...expected, 'variants.json'] : expected);
  });

  it.each(demoNames)('%s writes the manifest indented, the rest compact, instruments exactly built-in', (name) => {
    const files = entriesOf(committed(name));
    const text = (n: string) => strFromU8(files[n]);
    expect(text('manifest.json')).toBe(JSON.stringify(JSON.parse(text('manifest.json')), null, 2));
    for (const n of Object.keys(files).filter((k) => k !== 'manifest.json')) {
      expect(text(n)).toBe(JSON.stringify(JSON.parse(text(n))));
    }
    const builtin = name === 'piano-accordion-demo' ? makePianoAccordion() : makeButtonAccordion('B');
    expect(text('instrument.json')).toBe(JSON.stringify(builtin));
    if (name === 'ode-to-joy') {
      const variants = JSON.parse(text('variants.json')) as { instrument: unknown }[];
      expect(variants.map((v) => JSON.stringify(v.instrument))).toEqual([
        JSON.stringify(makeButtonAccordion('C')),
        JSON.stringify(makePianoAccordion()),
      ]);
    }
  });

  it.each(demoNames)('%s keeps to the plain format: fingers, ids, manifest', (name) => {
    const { doc } = read(name);
    const docs: Pick<SongDocument, 'score'>[] = [doc, ...(doc.variants ?? [])];
    const optionalScoreKeys = ['keySignatures', 'chordNotes', 'slurs', 'dynamics', 'bellows', 'labels', 'hints'];
    for (const { score } of docs) {
      expect(score.ppq).toBe(960);
      for (const k of optionalScoreKeys) expect(score).not.toHaveProperty(k);
      for (const e of score.events) {
        expect(Object.keys(e)).toEqual(['id', 'hand', 'tick', 'dur', 'button', 'pitches', 'finger']);
        expect(e.finger).not.toBeNull();
      }
      // ids count from 1 in the order of writing, which is not tick order
      const ids = score.events.map((e) => e.id);
      expect([...ids].sort((a, b) => a - b)).toEqual(ids.map((_, i) => i + 1));
      expect(ids).not.toEqual([...ids].sort((a, b) => a - b));
    }
    const m = doc.manifest;
    expect(Object.keys(m.meta.title)).toEqual([...packageLanguages]);
    expect(m.createdWith).toEqual({ app: 'Brevino Studio', version: '0.1.0' });
    expect(m.signature).toBeNull();
    expect(m.formatVersion).toBe(1);
  });
});

describe.each(['button-accordion-demo', 'piano-accordion-demo'])('the waltz %s', (name) => {
  const { doc } = read(name);
  const s = doc.score;

  it('has 68 events over twelve bars of 3/4', () => {
    expect(s.events).toHaveLength(68);
    expect(s.timeSignatures).toEqual([{ tick: 0, num: 3, den: 4 }]);
    expect(doc.manifest.lengthTicks).toBe(34560);
    expect(Math.max(...s.events.map((e) => e.tick + e.dur))).toBeLessThanOrEqual(34560);
    expect(Math.max(...s.events.map((e) => e.tick))).toBeGreaterThanOrEqual(33 * 960);
  });

  it('slows from 100 to 88 and turns to free bass at tick 23040', () => {
    expect(s.tempo).toEqual([{ tick: 0, bpm: 100 }, { tick: 23040, bpm: 88 }]);
    expect(s.leftMode).toEqual([{ tick: 23040, mode: 'selective' }]);
    expect(seconds(s, 23040)).toBeCloseTo(14.4, 9);
    expect(seconds(s, 24000)).toBeCloseTo(14.4 + 60 / 88, 9);
    expect(Math.trunc(seconds(s, 34560) * 1e4)).toBe(225818);
    const free = s.events.filter((e) => e.hand === 'L' && e.tick >= 23040);
    expect(free.length).toBeGreaterThan(0);
    expect(free.every((e) => e.pitches.length === 1 && /^L-r[3-6]-/.test(e.button))).toBe(true);
  });

  it('changes registers on both hands at bar 5', () => {
    expect(s.registers).toEqual({
      right: [{ tick: 0, register: 'bandoneon' }, { tick: 11520, register: 'master' }],
      left: [{ tick: 11520, register: 'master' }],
    });
    expect(s.events.some((e) => e.hand === 'L' && e.tick < 11520)).toBe(true);
  });

  it('carries the expression curve quoted for the waltz', () => {
    expect(s.expression.map((x) => [seconds(s, x.tick), x.value, x.shape])).toEqual([
      [0, 0.55, 'step'],
      [5.4, 0.55, 'step'],
      [9, 0.8, 'linear'],
      [14.4, 0.42, 'linear'],
      [14.4, 0.67, 'step'],
    ].map(([t, v, sh]) => [expect.closeTo(t as number, 9), v, sh]));
  });
});

describe('the ode-to-joy demo', () => {
  const { doc } = read('ode-to-joy');

  it('has 62 events in 4/4 over eight bars, ending with its last note', () => {
    for (const { score } of [doc, ...doc.variants!]) {
      expect(score.events).toHaveLength(62);
      expect(score.timeSignatures).toEqual([{ tick: 0, num: 4, den: 4 }]);
      expect(score.tempo).toEqual([{ tick: 0, bpm: 109.99990833340972 }]);
      expect(score.registers).toEqual({ right: [], left: [] });
      expect(score.leftMode).toEqual([]);
      expect(Math.max(...score.events.map((e) => e.tick + e.dur))).toBe(30660);
    }
    expect(doc.manifest.lengthTicks).toBe(30660);
    expect(Math.trunc(seconds(doc.score, 30660) * 1e4)).toBe(174204);
    expect(Math.floor(30659 / 3840) + 1).toBe(8);
  });

  it('carries two variants, C-griff and piano accordion, with the same music', () => {
    expect(doc.instrument.id).toBe('button-accordion-b');
    expect(doc.variants!.map((v) => v.instrument.id)).toEqual(['button-accordion-c', 'piano-accordion']);
    const music = (score: Score) => score.events.map((e) => [e.hand, e.tick, e.dur, e.pitches]);
    for (const v of doc.variants!) expect(music(v.score)).toEqual(music(doc.score));
  });
});

describe('damaged demos', () => {
  // Deterministic pseudo-random numbers, so a failure can be replayed.
  function rng(seed: number) {
    return () => {
      seed = (seed * 1103515245 + 12345) & 0x7fffffff;
      return seed / 0x80000000;
    };
  }

  function outcome(bytes: Uint8Array): 'read' | 'refused' | 'failed' {
    try {
      readPackage(bytes);
      return 'read';
    } catch (e) {
      if (e instanceof PackageError) return 'refused';
      expect(e).toBeInstanceOf(Error);
      return 'failed';
    }
  }

  it.each(demoNames)('%s: truncations and byte changes read, refuse or fail cleanly', (name) => {
    const original = committed(name);
    const random = rng(name.length * 7919);
    const seen = new Set<string>();
    for (let i = 0; i < 40; i++) {
      const cut = original.subarray(0, Math.floor(random() * original.length));
      seen.add(outcome(cut));
      const changed = original.slice();
      const n = 1 + Math.floor(random() * 8);
      for (let k = 0; k < n; k++) changed[Math.floor(random() * changed.length)] = Math.floor(random() * 256);
      seen.add(outcome(changed));
    }
    expect(seen.has('refused')).toBe(true);
    expect(committed(name)).toEqual(original);
  });
});
