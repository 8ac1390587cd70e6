// Small documents and archives for the package tests.
import { strToU8, zipSync, type Zippable } from 'fflate';
import type { Instrument, PackageManifest, Score, ScoreEvent, SongDocument } from '../format';
import { makeButtonAccordion } from '../instrument';

export function manifest(extra: Partial<PackageManifest> = {}): PackageManifest {
  return {
    format: 'brevpack',
    formatVersion: 1,
    createdWith: { app: 'test', version: '0' },
    meta: { title: { en: 'Test' }, composer: '—' },
    lengthTicks: 3840,
    signature: null,
    ...extra,
  };
}

let nextId = 1;
export function ev(hand: string, tick: number, button: string, pitches: number[], finger: number | null = 1, dur = 480): ScoreEvent {
  return { id: nextId++, hand, tick, dur, button, pitches, finger };
}

export function score(events: ScoreEvent[] = [], extra: Partial<Score> = {}): Score {
  return {
    ppq: 960,
    tempo: [{ tick: 0, bpm: 120 }],
    timeSignatures: [{ tick: 0, num: 4, den: 4 }],
    expression: [{ tick: 0, value: 0.8, shape: 'step' }],
    leftMode: [],
    registers: { right: [], left: [] },
    events,
    ...extra,
  };
}

export function doc(events: ScoreEvent[] = [], extra: Partial<Score> = {}, instrument: Instrument = makeButtonAccordion('B')): SongDocument {
  return { manifest: manifest(), instrument, score: score(events, extra) };
}

/** A C on the B-griff treble board and a C bass. */
export const rightC = (tick = 0, finger: number | null = 2) => ev('R', tick, 'R-r3-c7', [60], finger);
export const bassC = (tick = 0, finger: number | null = 3) => ev('L', tick, 'L-r2-c11', [36, 48], finger);

type Entry = unknown;
/** Zips JSON documents (strings and byte arrays are stored as they are). */
export function zip(entries: Record<string, Entry>, level: 0 | 6 = 6): Uint8Array {
  const z: Zippable = {};
  for (const [name, value] of Object.entries(entries)) {
    const bytes = value instanceof Uint8Array ? value : strToU8(typeof value === 'string' ? value : JSON.stringify(value));
    z[name] = [bytes, { level }];
  }
  return zipSync(z, { mtime: new Date(2020, 0, 1) });
}

export function pack(d: Pick<SongDocument, 'manifest' | 'instrument' | 'score'>, more: Record<string, Entry> = {}): Uint8Array {
  return zip({ 'manifest.json': d.manifest, 'instrument.json': d.instrument, 'score.json': d.score, ...more });
}
