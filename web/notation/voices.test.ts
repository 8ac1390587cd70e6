import { describe, expect, it } from 'vitest';
import type { ScoreEvent, TimeSignature } from '../format';
import { buildEngraving } from './engrave';
import { L, R, fixtureDoc } from '../testing/notation-fixtures';
import type { EngravingModel, NoteSegment } from './model';

const CODE: Record<number, string> = { 4: 'w', 2: 'h', 1: 'q', 0.5: 'e', 0.25: 's', 0.125: 't' };

/** Compact picture of a voice: "q", "q." dotted, "rq" rest, "W" whole-bar rest, "~" tied on. */
function picture(segs: readonly NoteSegment[]): string[] {
  return segs.map((s) => {
    if (s.wholeBar) return 'W';
    const code = (s.rest ? 'r' : '') + CODE[s.value] + (s.dots ? '.' : '');
    return code + (s.heads.some((h) => h.tieToNext) ? '~' : '');
  });
}

function engrave(events: ScoreEvent[], timeSignatures?: TimeSignature[]): EngravingModel {
  return buildEngraving(fixtureDoc(events, timeSignatures ? { timeSignatures } : {}));
}

describe('regularised chord ends', () => {
  // A note at 0, the next chord at `next`: how the first one is notated.
  it.each([
    ['a quarter played 900 ticks', 900, 960, ['q']],
    ['a bass chord of 576 ticks', 576, 960, ['e.', 'rs']],
    ['a note of 480 ticks', 480, 960, ['e', 're']],
    ['a note of 780 ticks', 780, 960, ['q']],
    ['a note of 1500 ticks before a chord at 1920', 1500, 1920, ['h']],
  ])('%s', (_name, dur, next, expected) => {
    const m = engrave([R(0, dur, 72), R(next, 960, 74)]);
    const segs = m.segments.R.filter((s) => s.tick < next);
    expect(picture(segs)).toEqual(expected);
  });
});

describe('voice filling', () => {
  it('splits a dotted value and ties it across the bar line', () => {
    // From beat 1.5 of bar 1 to beat 1 of bar 2.
    const m = engrave([R(1440, 3360, 67)]);
    expect(picture(m.segments.R)).toEqual(['rq', 're', 'q.~', 'q~', 'q', 'rq', 'rh']);
    const notes = m.segments.R.filter((s) => !s.rest);
    expect(notes.map((s) => [s.tick, s.len])).toEqual([[1440, 1440], [2880, 960], [3840, 960]]);
  });

  it('gives a whole-bar rest to a silent bar and fills the end only up to the last note’s bar', () => {
    const m = engrave([R(0, 3840, 60), R(7680, 960, 62), L(0, 960, 'L-bC')]);
    expect(picture(m.segments.R)).toEqual(['w', 'W', 'q', 'rq', 'rh']);
    expect(m.bars.map((b) => b.tick)).toEqual([0, 3840, 7680]);
    // The left hand stops after its bar; it does not follow the right hand's length.
    expect(picture(m.segments.L)).toEqual(['q', 'rq', 'rh']);
  });

  it('gives a hand without notes no segments at all', () => {
    const m = engrave([R(0, 960, 60)]);
    expect(m.segments.L).toEqual([]);
  });

  it('merges onsets that round together into one chord, each pitch once with its first event', () => {
    const a = R(0, 960, [60, 64]);
    const b = R(30, 1900, [64, 67]);
    const m = engrave([a, b]);
    const first = m.segments.R[0];
    expect(first.heads.map((h) => [h.pitch, m.events[h.event].id])).toEqual([[60, a.id], [64, a.id], [67, b.id]]);
    // The chord ends at the later rounded end.
    expect(picture(m.segments.R)).toEqual(['h', 'rh']);
  });

  it('cuts a chord that overlaps the next onset', () => {
    const m = engrave([R(0, 2000, 60), R(960, 960, 62)]);
    expect(m.segments.R.slice(0, 2).map((s) => [s.tick, s.len, s.heads[0].pitch])).toEqual([[0, 960, 60], [960, 960, 62]]);
  });

  it.each([
    [79, 1, 0],
    [80, 0, 1],
  ])('an event of %d ticks at ppq 960 gives %d grace groups and %d notes', (dur, graces, notes) => {
    const m = engrave([R(0, dur, 71), R(960, 960, 72)]);
    expect(m.graces.R).toHaveLength(graces);
    expect(m.segments.R.filter((s) => !s.rest && s.tick === 0)).toHaveLength(notes);
    if (notes) expect(m.segments.R[0].len).toBeGreaterThanOrEqual(120);
  });

  it('groups grace notes by hand and rounded onset, outside the voice', () => {
    const m = engrave([R(900, 40, 74), R(920, 40, 71), L(910, 40, 50), R(960, 960, 72)]);
    expect(m.graces.R).toHaveLength(1);
    expect(m.graces.R[0].tick).toBe(960);
    expect(m.graces.R[0].heads.map((h) => [h.pitch, h.step, h.tieToNext])).toEqual([[71, 34, false], [74, 36, false]]);
    expect(m.graces.L).toHaveLength(1);
    // Grace notes take no time: the voice starts with a rest up to the note.
    expect(picture(m.segments.R)).toEqual(['rq', 'q', 'rh']);
    // The grace heads are not in the voice.
    expect(m.segments.R.flatMap((s) => s.heads.map((h) => h.pitch))).toEqual([72]);
  });

  it('shortens the bar at a mid-bar time signature change and cuts notes at its end', () => {
    const m = engrave([R(0, 7680, 60)], [{ tick: 0, num: 4, den: 4 }, { tick: 6000, num: 3, den: 4 }]);
    expect(m.bars.map((b) => [b.tick, b.end])).toEqual([[0, 3840], [3840, 6000], [6000, 8880]]);
    const notes = m.segments.R.filter((s) => !s.rest);
    expect(notes.every((s) => s.tick + s.len <= 6000 || s.tick >= 6000)).toBe(true);
    expect(notes.map((s) => s.tick + s.len)).toContain(6000);
  });

  it('cuts a last chord that rounds past the last bar at the bar’s end', () => {
    // 600 ticks from 3240 regularise to 720 and would run to 3960, past the bar at 3840.
    const m = engrave([R(0, 960, 60), R(3240, 600, 62)]);
    expect(m.bars).toHaveLength(1);
    const last = m.segments.R[m.segments.R.length - 1];
    expect(last.tick + last.len).toBe(3840);
    expect(last.heads.every((h) => !h.tieToNext)).toBe(true);
  });

  it('puts the articulations of a chord’s events on its first piece only', () => {
    const m = engrave([
      R(2880, 1920, 60, { articulations: ['accent'] }),
      R(2880, 1920, 64, { articulations: ['staccato', 'accent'] }),
    ]);
    const notes = m.segments.R.filter((s) => !s.rest);
    expect(notes.map((s) => s.articulations)).toEqual([['accent', 'staccato'], undefined]);
  });

  it('keeps an event whose pitches are all in its chord in the list, with no head of its own', () => {
    const a = R(0, 960, 60);
    const b = R(0, 960, 60);
    const m = engrave([a, b]);
    expect(m.events.map((e) => e.id)).toEqual([a.id, b.id]);
    expect(m.segments.R[0].heads.map((h) => h.event)).toEqual([0]);
  });
});
