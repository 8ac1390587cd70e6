import { describe, expect, it } from 'vitest';
import type { Hand, ScoreEvent, TimeSignature } from '../format';
import { buildEngraving } from './engrave';
import { L, R, fixtureDoc } from '../testing/notation-fixtures';
import { roundToGrid } from './values';
import { barIndexAt } from './bars';
import { beatLength } from './marks';
import type { EngravingModel } from './model';
import { seededRandom as rng } from '../testing/random';

interface Random {
  events: ScoreEvent[];
  timeSignatures: TimeSignature[];
  ppq: number;
}

function randomScore(seed: number): Random {
  const r = rng(seed);
  const ppq = [960, 480, 96][Math.floor(r() * 3)];
  const g = ppq / 8;
  const int = (n: number): number => Math.floor(r() * n);
  const timeSignatures: TimeSignature[] = [{ tick: 0, num: 1 + int(7), den: [2, 4, 8][int(3)] }];
  if (r() < 0.4) timeSignatures.push({ tick: (1 + int(40)) * g, num: 1 + int(7), den: [2, 4, 8][int(3)] });
  const events: ScoreEvent[] = [];
  for (const hand of ['R', 'L'] as Hand[]) {
    let tick = int(3) * ppq;
    const n = int(30);
    for (let i = 0; i < n; i++) {
      tick += r() < 0.3 ? 0 : int(3 * ppq);
      const dur = r() < 0.1 ? 1 + int(ppq / 12) : 1 + int(4 * ppq);
      const pitch = (hand === 'R' ? 55 : 36) + int(30);
      const pitches = r() < 0.2 ? [pitch, pitch + 3 + int(6)] : [pitch];
      events.push(hand === 'R' ? R(tick, dur, pitches) : L(tick, dur, pitches[0]));
    }
  }
  events.sort((a, b) => a.tick - b.tick);
  return { events, timeSignatures, ppq };
}

function build(s: Random): EngravingModel {
  return buildEngraving(
    fixtureDoc(s.events, { ppq: s.ppq, timeSignatures: s.timeSignatures, leftMode: [{ tick: 0, mode: 'selective' }] }),
  );
}

const seeds = Array.from({ length: 300 }, (_, i) => i + 1);

describe('random scores', () => {
  it('notate every piece with a value that matches its length', () => {
    for (const seed of seeds) {
      const s = randomScore(seed);
      const m = build(s);
      for (const hand of ['R', 'L'] as const) {
        for (const seg of m.segments[hand]) {
          if (seg.wholeBar) continue;
          expect(seg.len, `seed ${seed}`).toBe(seg.value * s.ppq * (seg.dots ? 1.5 : 1));
        }
      }
    }
  });

  it('tile each hand from the first bar to the end of its last filled bar', () => {
    for (const seed of seeds) {
      const m = build(randomScore(seed));
      for (const hand of ['R', 'L'] as const) {
        const segs = m.segments[hand];
        if (segs.length === 0) continue;
        let t = m.bars[0].tick;
        for (const seg of segs) {
          expect(seg.tick, `seed ${seed} ${hand}`).toBe(t);
          t += seg.len;
        }
        // The voice ends on a bar line, and never past the last bar.
        expect(m.bars.some((b) => b.end === t), `seed ${seed} ${hand}`).toBe(true);
        expect(t).toBeLessThanOrEqual(m.bars[m.bars.length - 1].end);
      }
    }
  });

  it('tie exactly the pieces of one chord', () => {
    for (const seed of seeds) {
      const s = randomScore(seed);
      const m = build(s);
      for (const hand of ['R', 'L'] as const) {
        const onsets = new Set(
          s.events.filter((e) => e.hand === hand && e.dur >= s.ppq / 12).map((e) => roundToGrid(e.tick, s.ppq / 8)),
        );
        const segs = m.segments[hand];
        segs.forEach((seg, i) => {
          if (seg.rest) return;
          const tied = seg.heads.map((h) => h.tieToNext);
          expect(new Set(tied).size, `seed ${seed}`).toBe(1);
          const next = segs[i + 1];
          if (tied[0]) {
            expect(next && !next.rest && !onsets.has(next.tick), `seed ${seed}`).toBe(true);
            expect(next.heads.map((h) => h.pitch)).toEqual(seg.heads.map((h) => h.pitch));
          } else {
            expect(!next || next.rest || onsets.has(next.tick), `seed ${seed} at ${seg.tick}`).toBe(true);
          }
        });
      }
    }
  });

  it('keep beams within one bar and one beat, and never on rests or quarters', () => {
    for (const seed of seeds) {
      const m = build(randomScore(seed));
      for (const hand of ['R', 'L'] as const) {
        const groups = new Map<number, string[]>();
        for (const seg of m.segments[hand]) {
          if (seg.beam === null) continue;
          expect(seg.rest || seg.value >= 1).toBe(false);
          const bar = m.bars[barIndexAt(m.bars, seg.tick)];
          const place = `${bar.tick}/${Math.floor((seg.tick - bar.tick) / beatLength(bar, m.ppq))}`;
          groups.set(seg.beam, [...(groups.get(seg.beam) ?? []), place]);
        }
        for (const places of groups.values()) {
          expect(places.length).toBeGreaterThanOrEqual(2);
          expect(new Set(places).size).toBe(1);
        }
      }
    }
  });

  it('end on wild input', () => {
    for (const seed of seeds.slice(0, 100)) {
      const r = rng(seed * 7919);
      const s = randomScore(seed);
      const wild = [0, -3, 0.5, Number.NaN, 5, 12];
      s.timeSignatures.push({ tick: Math.floor(r() * 5000), num: wild[Math.floor(r() * 6)], den: wild[Math.floor(r() * 6)] });
      for (const e of s.events) if (r() < 0.2) e.alter = [2, -2, 0.3, 1, -1][Math.floor(r() * 5)];
      const m = buildEngraving(
        fixtureDoc(s.events, {
          ppq: s.ppq,
          timeSignatures: s.timeSignatures,
          keySignatures: [{ tick: 5000, fifths: 3 }, { tick: 0, fifths: -9 }],
          slurs: s.events.map((e, i) => ({ from: e.id, to: s.events[(i * 7) % s.events.length]?.id ?? 0 })),
        }),
      );
      expect(m.maxLen).toBeGreaterThanOrEqual(1);
    }
  });
});
