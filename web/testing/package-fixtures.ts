// Small documents and archives for the package tests.
import { strToU8, zipSync, type Zippable } from 'fflate';
import type { Instrument, Score, ScoreEvent, SongDocument } from '../format';
import { makeButtonAccordion } from '../instrument';
import { buildDocument, buildEvent, buildManifest, buildScore, idSequence } from './score-builder';

export const manifest = buildManifest;

const nextId = idSequence();
export function ev(hand: string, tick: number, button: string, pitches: number[], finger: number | null = 1, dur = 480): ScoreEvent {
  return buildEvent({ id: nextId(), hand, tick, dur, button, pitches, finger });
}

export function score(events: ScoreEvent[] = [], extra: Partial<Score> = {}): Score {
  return buildScore({ events, ...extra });
}

export function doc(events: ScoreEvent[] = [], extra: Partial<Score> = {}, instrument: Instrument = makeButtonAccordion('B')): SongDocument {
  return buildDocument({ instrument, score: score(events, extra) });
}

/** A C on the B-griff treble board and a C bass. */
export const rightC = (tick = 0, finger: number | null = 2) => ev('R', tick, 'R-r3-c7', [60], finger);
export const bassC = (tick = 0, finger: number | null = 3) => ev('L', tick, 'L-r2-c11', [36, 48], finger);

type EntryValue = unknown;
/** Zips JSON documents (strings and byte arrays are stored as they are). */
export function zip(entries: Record<string, EntryValue>, level: 0 | 6 = 6): Uint8Array {
  const z: Zippable = {};
  for (const [name, value] of Object.entries(entries)) {
    const bytes = value instanceof Uint8Array ? value : strToU8(typeof value === 'string' ? value : JSON.stringify(value));
    z[name] = [bytes, { level }];
  }
  return zipSync(z, { mtime: new Date(2020, 0, 1) });
}

export function pack(d: Pick<SongDocument, 'manifest' | 'instrument' | 'score'>, more: Record<string, EntryValue> = {}): Uint8Array {
  return zip({ 'manifest.json': d.manifest, 'instrument.json': d.instrument, 'score.json': d.score, ...more });
}
