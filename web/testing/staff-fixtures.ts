// Hand-made engraving models for the staff tests and benchmark: each segment
// and mark written out, so a test shows exactly what the staff is given.
import { TempoMap } from '../audio';
import type { Hand } from '../format';
import type { Bar, EngravedEvent, EngravingModel, GraceGroup, NoteHead, NoteSegment } from '../notation';

export const PPQ = 960;

export interface HeadOutline {
  step: number;
  accidental?: number | null;
  tie?: boolean;
}

export interface SegmentOutline {
  tick: number;
  /** Length in quarters; the value defaults to it. */
  quarters: number;
  value?: number;
  dots?: number;
  heads?: (number | HeadOutline)[];
  rest?: boolean;
  wholeBar?: boolean;
  beam?: number | null;
  stemUp?: boolean;
  articulations?: string[];
  finger?: number | null;
  /** Event times, when they differ from the segment's. */
  event?: { tick: number; end: number };
}

export interface ModelOutline {
  bars?: Bar[];
  /** Bars of 4/4 when no bars are given. */
  barCount?: number;
  keys?: { tick: number; fifths: number }[];
  bpm?: number;
  R?: SegmentOutline[];
  L?: SegmentOutline[];
  graces?: Partial<Record<Hand, { tick: number; steps: (number | HeadOutline)[] }[]>>;
  slurs?: EngravingModel['slurs'];
  dynamics?: EngravingModel['dynamics'];
  bellows?: EngravingModel['bellows'];
  labels?: EngravingModel['labels'];
  hints?: EngravingModel['hints'];
  registers?: EngravingModel['registers'];
}

/** MIDI pitch of a natural step (C4 = step 28 = 60). */
export function pitchOfStep(step: number): number {
  const pcs = [0, 2, 4, 5, 7, 9, 11];
  const octave = Math.floor(step / 7);
  return 12 * (octave + 1) + pcs[((step % 7) + 7) % 7];
}

export function staffModel(outline: ModelOutline = {}): EngravingModel {
  const bar = PPQ * 4;
  const bars = outline.bars ?? Array.from({ length: outline.barCount ?? 8 }, (_, i) => ({ tick: i * bar, end: (i + 1) * bar, num: 4, den: 4 }));
  const events: EngravedEvent[] = [];
  const head = (h: number | HeadOutline, hand: Hand, tick: number, end: number, finger: number | null): NoteHead => {
    const s: HeadOutline = typeof h === 'number' ? { step: h } : h;
    events.push({ hand, tick, end, finger, id: events.length + 1 });
    return {
      pitch: pitchOfStep(s.step),
      alter: 0,
      step: s.step,
      accidental: s.accidental ?? null,
      event: events.length - 1,
      tieToNext: !!s.tie,
    };
  };
  const segments: Record<Hand, NoteSegment[]> = { R: [], L: [] };
  let maxLen = 1;
  for (const hand of ['R', 'L'] as const) {
    for (const g of outline[hand] ?? []) {
      const len = Math.round(g.quarters * PPQ);
      const rest = g.rest ?? !(g.heads && g.heads.length > 0);
      const ev = g.event ?? { tick: g.tick, end: g.tick + len };
      const heads = rest ? [] : (g.heads ?? []).map((h) => head(h, hand, ev.tick, ev.end, g.finger ?? null)).sort((p, q) => p.step - q.step);
      const seg: NoteSegment = {
        hand,
        tick: g.tick,
        len,
        value: g.value ?? g.quarters,
        dots: g.dots ?? 0,
        rest,
        wholeBar: !!g.wholeBar,
        heads,
        beam: g.beam ?? null,
        stemUp: g.stemUp ?? true,
      };
      if (g.articulations) seg.articulations = g.articulations;
      segments[hand].push(seg);
      maxLen = Math.max(maxLen, len);
    }
  }
  const graces: Record<Hand, GraceGroup[]> = { R: [], L: [] };
  for (const hand of ['R', 'L'] as const) {
    for (const g of outline.graces?.[hand] ?? []) {
      graces[hand].push({ hand, tick: g.tick, heads: g.steps.map((s) => head(s, hand, g.tick - PPQ / 8, g.tick, null)) });
    }
  }
  const keys = outline.keys ?? [{ tick: 0, fifths: 0 }];
  return {
    ppq: PPQ,
    tempo: new TempoMap(PPQ, [{ tick: 0, bpm: outline.bpm ?? 120 }]),
    fifths: keys[0].fifths,
    keys,
    bars,
    events,
    segments,
    graces,
    slurs: outline.slurs ?? [],
    dynamics: outline.dynamics ?? [],
    bellows: outline.bellows ?? [],
    labels: outline.labels ?? [],
    hints: outline.hints ?? [],
    registers: outline.registers ?? [],
    maxLen,
  };
}

/** A document.fonts holding a loaded music font, for frames drawn with symbols. */
export function loadedFonts(): { fonts: Iterable<{ family: string; status: string }> } {
  return { fonts: [{ family: 'Leland', status: 'loaded' }] };
}
