// From engraved events to the finished model: voices first, then spelling and marks.
import type { BellowsMark, DynamicMark, Hint, KeySignature, Score, Slur, TextLabel } from '../format';
import { TempoMap } from '../audio';
import { barsOf } from './bars';
import { estimateKey } from './key';
import { beamVoice, engraveHints, engraveSlurs, spellGraces, spellVoice, stemVoice } from './marks';
import type { EngravingModel, RegisterMark } from './model';
import { buildVoices, isEngravable, type PitchedEvent } from './voices';

export type LayoutScore = Pick<Score, 'ppq' | 'timeSignatures' | 'keySignatures' | 'tempo'>;

export interface NotationMarks {
  slurs?: readonly Slur[];
  dynamics?: readonly DynamicMark[];
  bellows?: readonly BellowsMark[];
  labels?: readonly TextLabel[];
  hints?: readonly Hint[];
  registers?: readonly RegisterMark[];
}

const listOr = <T>(list: readonly T[] | null | undefined): readonly T[] => (Array.isArray(list) ? list : []);

export function layoutNotation(input: readonly PitchedEvent[], score: LayoutScore, marks: NotationMarks): EngravingModel {
  const tempo = new TempoMap(score.ppq, score.tempo);
  const ppq = tempo.ppq;

  let endTick = 0;
  let any = false;
  for (const p of input) {
    if (!isEngravable(p)) continue;
    const end = p.event.tick + p.event.dur;
    endTick = any ? Math.max(endTick, end) : end;
    any = true;
  }
  const bars = barsOf(score.timeSignatures, ppq, endTick);
  const voices = buildVoices(input, ppq, bars);

  const written = listOr(score.keySignatures).filter((k) => k != null);
  const keys: readonly KeySignature[] = written.length > 0 ? written : [{ tick: 0, fifths: estimateKey(voices.keyNotes) }];
  const keyList = { keys, fifths: keys[0].fifths };

  let maxLen = 1;
  for (const hand of ['R', 'L'] as const) {
    const segs = voices.segments[hand];
    spellVoice(segs, voices.events, bars, keyList);
    spellGraces(voices.graces[hand], keyList);
    beamVoice(segs, bars, ppq);
    stemVoice(segs, hand);
    for (const s of segs) if (s.len > maxLen) maxLen = s.len;
  }

  return {
    ppq,
    tempo,
    fifths: keyList.fifths,
    keys,
    bars,
    events: voices.events,
    segments: voices.segments,
    graces: voices.graces,
    slurs: engraveSlurs(marks.slurs, voices.segments, voices.events),
    dynamics: listOr(marks.dynamics),
    bellows: listOr(marks.bellows),
    labels: listOr(marks.labels),
    hints: engraveHints(marks.hints, keyList),
    registers: listOr(marks.registers),
    maxLen,
  };
}
