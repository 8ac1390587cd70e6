// The one way tests and benchmarks write small scores and documents. Defaults:
// 960 ticks a quarter, 4/4 at 120 bpm, loudness held at 0.7 from the start, no
// mode or register changes, the B-griff button accordion; an event lasts a
// quarter, sounds nothing and has no finger. A test that relies on a value
// passes it, so that the value shows where it matters.
import type { Instrument, PackageManifest, Score, ScoreEvent, SongDocument } from '../format';
import { makeButtonAccordion } from '../instrument';

/** Event ids counted from 1; each fixture keeps a sequence of its own, so ids do not depend on which fixtures a test file uses. */
export function idSequence(): () => number {
  let next = 1;
  return () => next++;
}

export type EventFields = Pick<ScoreEvent, 'id' | 'hand' | 'tick' | 'button'> & Partial<ScoreEvent>;

export function buildEvent({ id, hand, tick, button, ...rest }: EventFields): ScoreEvent {
  // The literal fixes the key order of the written JSON; the rest only replaces values.
  return { id, hand, tick, dur: 960, button, pitches: [], finger: null, ...rest };
}

export function buildScore(fields: Partial<Score> = {}): Score {
  return {
    ppq: 960,
    tempo: [{ tick: 0, bpm: 120 }],
    timeSignatures: [{ tick: 0, num: 4, den: 4 }],
    expression: [{ tick: 0, value: 0.7, shape: 'step' }],
    leftMode: [],
    registers: { right: [], left: [] },
    events: [],
    ...fields,
  };
}

/** A manifest with every key the demos write, one bar long. */
export function buildManifest(fields: Partial<PackageManifest> = {}): PackageManifest {
  return {
    format: 'brevpack',
    formatVersion: 1,
    createdWith: { app: 'test', version: '0' },
    meta: { title: { en: 'Test' }, composer: '—' },
    lengthTicks: 3840,
    signature: null,
    ...fields,
  };
}

export interface DocumentParts {
  manifest?: PackageManifest;
  instrument?: Instrument;
  score?: Score;
}

export function buildDocument(parts: DocumentParts = {}): SongDocument {
  return {
    manifest: parts.manifest ?? buildManifest(),
    instrument: parts.instrument ?? makeButtonAccordion('B'),
    score: parts.score ?? buildScore(),
  };
}
