import { describe, expect, it } from 'vitest';
import type { TempoPoint, TimeSignature } from '../package';
import {
  BarMap, TempoMap, barBeatOfTick, barStartTick, expressionAt, lastAtOrBefore, type CurvePoint,
} from './tempo';
import { seededRandom as random } from '../testing/random';

const waltzTempo: TempoPoint[] = [{ tick: 0, bpm: 100 }, { tick: 23040, bpm: 88 }];

describe('lastAtOrBefore', () => {
  const list = [{ t: 0 }, { t: 10 }, { t: 10 }, { t: 20 }];
  it.each([
    [-1, -1], [0, 0], [5, 0], [10, 2], [19.99, 2], [20, 3], [1e9, 3],
  ])('value %d → %d', (value, index) => {
    expect(lastAtOrBefore(list, value, 't')).toBe(index);
    expect(lastAtOrBefore(list, value, (e) => e.t)).toBe(index);
  });
  it('gives −1 on an empty list', () => {
    expect(lastAtOrBefore([] as { t: number }[], 5, 't')).toBe(-1);
  });
});

describe('TempoMap', () => {
  it.each([
    ['no tempo points', 960, [], 960, 0.5],
    ['no tempo points', 960, [], 3840, 2.0],
    ['the waltz', 960, waltzTempo, 23040, 14.4],
    ['the waltz', 960, waltzTempo, 24000, 14.4 + 60 / 88],
    ['the waltz', 960, waltzTempo, 34560, 14.4 + (11520 * 60) / (88 * 960)],
  ])('%s: tick %d at ppq %d', (_name, ppq, tempo, tick, seconds) => {
    const map = new TempoMap(ppq as number, tempo as TempoPoint[]);
    expect(map.tickToSeconds(tick as number)).toBeCloseTo(seconds as number, 9);
    expect(map.secondsToTick(map.tickToSeconds(tick as number))).toBe(tick);
  });

  it('finds the tick of a time between ticks', () => {
    const map = new TempoMap(960, waltzTempo);
    expect(map.secondsToTick(15)).toBeCloseTo(23884.8, 6);
    expect(map.tickToSeconds(34560)).toBeCloseTo(22.5818, 4);
  });

  it('sorts points stored out of order; the later of two on one tick governs', () => {
    const map = new TempoMap(960, [{ tick: 1920, bpm: 60 }, { tick: 0, bpm: 120 }, { tick: 960, bpm: 30 }, { tick: 960, bpm: 240 }]);
    expect(map.tickToSeconds(960)).toBeCloseTo(0.5, 12);
    expect(map.tickToSeconds(1920)).toBeCloseTo(0.75, 12); // 960 ticks at 240 bpm
    expect(map.tickToSeconds(2880)).toBeCloseTo(1.75, 12);
    expect(map.secondsToTick(0.75)).toBe(1920);
  });

  it('extends the first segment backwards, and the first segment starts at 0 s whatever its tick', () => {
    const map = new TempoMap(960, [{ tick: 960, bpm: 60 }]);
    expect(map.tickToSeconds(960)).toBe(0);
    expect(map.tickToSeconds(0)).toBeCloseTo(-1, 12);
    expect(map.secondsToTick(-0.5)).toBe(480);
  });

  it('gives back every multiple of 480 at 109.99990833340972 bpm', () => {
    const map = new TempoMap(960, [{ tick: 0, bpm: 109.99990833340972 }]);
    for (let tick = 0; tick <= 480 * 4000; tick += 480) {
      expect(map.secondsToTick(map.tickToSeconds(tick))).toBe(tick);
    }
  });

  it('gives back every whole tick up to a million after up to 50 random tempo changes', () => {
    const next = random(5);
    for (let round = 0; round < 12; round++) {
      const ppq = [960, 480, 96, 384, 1000, 7][round % 6];
      const changes = 1 + Math.floor(next() * 50);
      const tempo: TempoPoint[] = [{ tick: 0, bpm: 20 + next() * 280 }];
      for (let c = 1; c < changes; c++) {
        // Fractional bpm everywhere; some changes share a tick.
        tempo.push({ tick: Math.floor(next() * 1e6), bpm: 20 + next() * 280 + next() * 1e-9 });
      }
      const map = new TempoMap(ppq, tempo);
      for (let tick = 0; tick <= 1_000_000; tick++) {
        if (map.secondsToTick(map.tickToSeconds(tick)) !== tick) {
          throw new Error(`round ${round}: tick ${tick} does not come back`);
        }
      }
    }
  });

  it('gives back ticks far past any real piece', () => {
    const next = random(13);
    const map = new TempoMap(960, [{ tick: 0, bpm: 109.99990833340972 }, { tick: 5e8, bpm: 33.3333 }, { tick: 5e8 + 1, bpm: 299.9 }]);
    for (let i = 0; i < 20000; i++) {
      const tick = Math.floor(next() * 2e9);
      expect(map.secondsToTick(map.tickToSeconds(tick))).toBe(tick);
    }
  });

  it('is monotone and exact around every tempo change', () => {
    const next = random(11);
    for (let round = 0; round < 200; round++) {
      const tempo: TempoPoint[] = [{ tick: 0, bpm: 109.99990833340972 }];
      for (let c = 0; c < 50; c++) tempo.push({ tick: Math.floor(next() * 5e6), bpm: 1 + next() * 400 });
      const map = new TempoMap(960, tempo);
      for (const { tick } of tempo) {
        for (let k = tick - 2; k <= tick + 2; k++) {
          expect(map.secondsToTick(map.tickToSeconds(k))).toBe(k);
          expect(map.tickToSeconds(k + 1)).toBeGreaterThan(map.tickToSeconds(k));
        }
      }
    }
  });

  it.each([
    ['zero bpm', [{ tick: 0, bpm: 100 }, { tick: 960, bpm: 0 }]],
    ['negative bpm', [{ tick: 0, bpm: 100 }, { tick: 960, bpm: -30 }]],
    ['NaN bpm', [{ tick: 0, bpm: 100 }, { tick: 960, bpm: Number.NaN }]],
    ['infinite bpm', [{ tick: 0, bpm: 100 }, { tick: 960, bpm: Infinity }]],
    ['a tick that is no number', [{ tick: 0, bpm: 100 }, { tick: Number.NaN, bpm: 50 }]],
  ])('ignores a point with %s', (_name, tempo) => {
    const map = new TempoMap(960, tempo as TempoPoint[]);
    expect(map.tickToSeconds(1920)).toBeCloseTo(1.2, 12);
    expect(map.secondsToTick(1.2)).toBe(1920);
  });

  it.each([
    ['all points unusable', 960, [{ tick: 0, bpm: 0 }]],
    ['ppq 0', 0, []],
    ['negative ppq', -5, []],
    ['NaN ppq', Number.NaN, []],
  ])('%s: plays 120 bpm at ppq 960', (_name, ppq, tempo) => {
    const map = new TempoMap(ppq, tempo as TempoPoint[]);
    expect(map.tickToSeconds(960)).toBe(0.5);
    expect(map.secondsToTick(2)).toBe(3840);
  });
});

describe('bar arithmetic', () => {
  const sig = (tick: number, num: number, den: number): TimeSignature => ({ tick, num, den });
  const threeFour = [sig(0, 3, 4)];
  const sixEight = [sig(0, 6, 8)];
  const fourThenThree = [sig(0, 4, 4), sig(6000, 3, 4)];

  it.each([
    ['3/4', threeFour, 2879, 1, 3],
    ['3/4', threeFour, 2880, 2, 1],
    ['6/8', sixEight, 1440, 1, 4],
    ['6/8', sixEight, 2880, 2, 1],
    ['4/4 then 3/4 at 6000', fourThenThree, 3839, 1, 4],
    ['4/4 then 3/4 at 6000', fourThenThree, 3840, 2, 1],
    ['4/4 then 3/4 at 6000', fourThenThree, 5999, 2, 3],
    ['4/4 then 3/4 at 6000', fourThenThree, 6000, 3, 1],
    ['4/4 then 3/4 at 6000', fourThenThree, 8880, 4, 1],
    ['no signatures', [], 3840, 2, 1],
    ['no signatures', [], 3839, 1, 4],
    ['two on one tick', [sig(0, 2, 4), sig(0, 3, 4)], 2880, 2, 1],
    ['two on one tick later on', [sig(0, 4, 4), sig(3840, 2, 4), sig(3840, 3, 4)], 3840 + 2880, 3, 1],
  ])('%s: tick %d is bar %d, beat %d', (_name, list, tick, bar, beat) => {
    expect(barBeatOfTick(tick, 960, list)).toEqual({ bar, beat });
  });

  it.each([
    ['6/8', sixEight, 2, 2880],
    ['4/4 then 3/4 at 6000', fourThenThree, 2, 3840],
    ['4/4 then 3/4 at 6000', fourThenThree, 3, 6000],
    ['4/4 then 3/4 at 6000', fourThenThree, 4, 8880],
    ['bar 1', fourThenThree, 1, 0],
    ['bar 0', fourThenThree, 0, 0],
    ['bar −3', [sig(480, 4, 4)], -3, 480],
    ['past the piece, last signature extended', threeFour, 101, 288000],
    ['two on one tick later on', [sig(0, 4, 4), sig(3840, 2, 4), sig(3840, 3, 4)], 3, 3840 + 2880],
  ])('%s: bar %d starts at tick %d', (_name, list, bar, tick) => {
    expect(barStartTick(bar, 960, list)).toBe(tick);
  });

  it('numbers random signature lists the same way both ways', () => {
    const next = random(7);
    for (let round = 0; round < 300; round++) {
      const ppq = [960, 480, 7, 1, 100][round % 5];
      const dens = [1, 2, 4, 8, 16, 3, 6];
      const list: TimeSignature[] = [];
      let tick = 0;
      for (let i = 0; i < 1 + Math.floor(next() * 8); i++) {
        list.push(sig(tick, 1 + Math.floor(next() * 9), dens[Math.floor(next() * dens.length)]));
        tick += Math.floor(next() * 6 * ppq * 4); // cut-short bars and empty stretches too
      }
      const bars = new BarMap(ppq, list);
      for (let bar = 1; bar <= 200; bar++) {
        const start = bars.barStartTick(bar);
        expect(bars.barBeatOfTick(start)).toEqual({ bar, beat: 1 });
        expect(barBeatOfTick(start, ppq, list)).toEqual({ bar, beat: 1 });
        // The tick before a bar start that is not shared with the bar before it.
        if (Number.isInteger(start) && start > 0 && bars.barStartTick(bar - 1) < start - 1) {
          expect(bars.barBeatOfTick(start - 1).bar).toBe(bar - 1);
        }
      }
    }
  });

  it.each([
    ['num 0', [sig(0, 3, 4), sig(2880, 0, 4)]],
    ['negative den', [sig(0, 3, 4), sig(2880, 3, -4)]],
    ['den 0', [sig(0, 3, 4), sig(2880, 3, 0)]],
    ['NaN num', [sig(0, 3, 4), sig(2880, Number.NaN, 4)]],
  ])('reads a signature with %s as not written', (_name, list) => {
    expect(barBeatOfTick(5760, 960, list)).toEqual({ bar: 3, beat: 1 });
    expect(barStartTick(3, 960, list)).toBe(5760);
  });

  it('falls back to 4/4 when no signature is usable, and to ppq 960 when ppq is not', () => {
    expect(barBeatOfTick(3840, 960, [sig(0, 0, 0)])).toEqual({ bar: 2, beat: 1 });
    expect(barStartTick(2, 0, [])).toBe(3840);
    expect(barBeatOfTick(3840, Number.NaN, [])).toEqual({ bar: 2, beat: 1 });
  });
});

describe('expressionAt', () => {
  const point = (time: number, value: number, shape: string): CurvePoint => ({ time, value, shape });
  const waltz = [point(0, 0.55, 'step'), point(5.4, 0.55, 'step'), point(9.0, 0.8, 'linear'), point(14.4, 0.42, 'linear'), point(14.4, 0.67, 'step')];
  it.each([
    [0, 0.55], [5.4, 0.55], [7.2, 0.675], [9.0, 0.8], [11.7, 0.61], [14.4, 0.67], [30, 0.67], [-1, 0.55],
  ])('the waltz at %d s is %d', (time, value) => {
    expect(expressionAt(waltz, time)).toBeCloseTo(value, 9);
  });

  it('comes almost down to 0.42 just before 14.4 s', () => {
    expect(expressionAt(waltz, 14.4 - 1e-9)).toBeCloseTo(0.42, 6);
  });

  it('holds the previous value up to a step point, then jumps', () => {
    const curve = [point(0, 0.2, 'step'), point(2, 0.9, 'step')];
    expect(expressionAt(curve, 1.999)).toBe(0.2);
    expect(expressionAt(curve, 2)).toBe(0.9);
    expect(expressionAt([point(0, 0.2, 'step'), point(2, 0.9, 'wobble')], 1)).toBe(0.2);
  });

  it('gives the fallback, 1 by default, for an empty curve', () => {
    expect(expressionAt([], 3)).toBe(1);
    expect(expressionAt([], 3, 0.67)).toBe(0.67);
  });
});
