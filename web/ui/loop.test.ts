import { describe, expect, it } from 'vitest';
import {
  barCountOf, cancelLoopDialog, leaveLoopField, loopAction, loopBand, loopBandBars, loopButtonLabel, noLoop,
  openLoopDialog, parseLoopBar, typeLoopBar,
} from './loop';
import type { LoopEffect, LoopState } from './loop';

// Bars of two seconds each; a piece of `bars` bars that may end inside its last bar.
function fakePlan(bars: number, duration = bars * 2) {
  return {
    duration,
    barTime: (bar: number) => (bar - 1) * 2,
    barBeat: (s: number) => ({ bar: Math.floor(s / 2) + 1, beat: 1 }),
  };
}

type Press = { running: boolean; bar: number };
const stopped = (bar: number): Press => ({ running: false, bar });
const playing = (bar: number): Press => ({ running: true, bar });

/** Presses L a number of times and returns the state with what the user sees after each press. */
function press(presses: Press[], barCount: number, start: LoopState = noLoop) {
  let state = start;
  const seen: string[] = [];
  const effects: LoopEffect[][] = [];
  for (const p of presses) {
    const out = loopAction(state, { barCount, running: p.running, currentBar: p.bar });
    state = out.state;
    effects.push(out.effects);
    const d = state.loopDialog;
    seen.push(d ? `${d.step}@${d.bar}` : loopButtonLabel(state.loopRange));
  }
  return { state, seen, effects };
}

describe('loopAction', () => {
  it.each([
    ['stopped in bar 5 of 20: start, end offered four bars on, loop, clear', 20, [stopped(5), stopped(5), stopped(5), stopped(5)], ['from@5', 'to@8', '5–8', 'A–B']],
    ['a start at bar 5 of a 6-bar piece offers the last bar', 6, [stopped(5), stopped(5), stopped(5)], ['from@5', 'to@6', '5–6']],
    ['a start in the last bar gives a one-bar loop', 6, [stopped(6), stopped(6), stopped(6)], ['from@6', 'to@6', '6–6']],
    ['playing: bar 7 marked, looped at bar 9', 20, [playing(7), playing(9)], ['7–?', '7–9']],
    ['playing: marked at 7, second press in bar 4 puts the smaller first', 20, [playing(7), playing(4)], ['7–?', '4–7']],
    ['playing: both presses in bar 7 loop the one bar', 20, [playing(7), playing(7)], ['7–?', '7–7']],
    ['marked while playing, then stopped: the end is offered in the dialog', 20, [playing(7), stopped(7), stopped(7)], ['7–?', 'to@10', '7–10']],
    ['a position past the last bar counts as the last bar', 6, [stopped(7), stopped(7)], ['from@6', 'to@6']],
    ['a one-bar piece', 1, [stopped(1), stopped(1), stopped(1)], ['from@1', 'to@1', '1–1']],
  ])('%s', (_name, barCount, presses, seen) => {
    expect(press(presses, barCount).seen).toEqual(seen);
  });

  it('reuses the last loop whatever the position, and seeks to the bar shown', () => {
    const first = press([stopped(5), stopped(5), stopped(5), stopped(5)], 20).state;
    expect(first.lastLoop).toEqual({ from: 5, to: 8 });
    const again = press([stopped(14), stopped(14)], 20, first);
    expect(again.seen).toEqual(['from@5', 'to@8']);
    expect(again.effects[0]).toEqual([{ kind: 'seekBar', bar: 5 }]);
    expect(again.effects[1]).toEqual([{ kind: 'seekBar', bar: 8 }]);
  });

  it('offers a four-bar end when the last loop ends before the new start', () => {
    const last: LoopState = { ...noLoop, lastLoop: { from: 5, to: 8 } };
    let state = openLoopDialog(loopAction(last, { barCount: 20, running: false, currentBar: 1 }).state, 'from', 10, 20).state;
    state = loopAction(state, { barCount: 20, running: false, currentBar: 1 }).state;
    expect(state.loopDialog).toMatchObject({ step: 'to', bar: 13 });
    state = openLoopDialog(loopAction(last, { barCount: 11, running: false, currentBar: 1 }).state, 'from', 10, 11).state;
    expect(loopAction(state, { barCount: 11, running: false, currentBar: 1 }).state.loopDialog).toMatchObject({ bar: 11 });
  });

  it.each([
    ['ends at the new start', 8, 8],
    ['ends after the new start', 6, 8],
    ['ends just before the new start', 9, 12],
  ])('a last loop that %s: the end offered for a start at bar %i is bar %i', (_name, from, offered) => {
    const last: LoopState = { ...noLoop, lastLoop: { from: 5, to: 8 } };
    const state = openLoopDialog(loopAction(last, { barCount: 20, running: false, currentBar: 1 }).state, 'from', from, 20).state;
    expect(loopAction(state, { barCount: 20, running: false, currentBar: 1 }).state.loopDialog).toMatchObject({ step: 'to', bar: offered });
  });

  it('sets the engine loop on completion and clears it on the next press, never for a waiting range', () => {
    const r = press([playing(3), playing(5), stopped(5)], 20);
    expect(r.effects[0]).toEqual([]);
    expect(r.effects[1]).toEqual([{ kind: 'engineLoop', range: { from: 3, to: 5 } }]);
    expect(r.effects[2]).toEqual([{ kind: 'engineLoop', range: null }]);
    expect(r.state.lastLoop).toEqual({ from: 3, to: 5 });
  });

  it.each([
    ['the offered end', [stopped(4), stopped(4), stopped(4)], { from: 4, to: 7 }],
    ['an end typed in', [stopped(4), stopped(4)], { from: 4, to: 6 }],
    ['marked while playing, ended in the dialog', [playing(4), stopped(9), stopped(9)], { from: 4, to: 7 }],
  ])('a loop completed in the dialog with %s moves the position to its first bar', (_name, presses, range) => {
    let r = press(presses, 20);
    if (r.state.loopDialog) {
      const typed = typeLoopBar(r.state, String(range.to), 20);
      r = press([stopped(range.to)], 20, typed.state);
    }
    expect(r.state.loopRange).toEqual(range);
    expect(r.effects.at(-1)).toEqual([{ kind: 'engineLoop', range }, { kind: 'seekBar', bar: range.from }]);
  });

  it('cancel drops the dialog and the half-made loop but keeps the last loop', () => {
    const s = press([stopped(2), stopped(2), stopped(2), stopped(9), stopped(9), stopped(9)], 20).state;
    expect(s.loopRange).toEqual({ from: 2 });
    const out = cancelLoopDialog(s);
    expect(out.state).toEqual({ loopRange: null, loopDialog: null, lastLoop: { from: 2, to: 5 } });
    expect(out.effects).toEqual([]);
  });
});

describe('the dialog inputs', () => {
  const atTo = (): LoopState => press([stopped(5), stopped(5)], 20).state;

  it.each([
    ['25', 'above the last bar'],
    ['3.5', 'not whole'],
    ['', 'empty'],
    ['4', 'below the start at step "to"'],
    ['-6', 'negative'],
    ['1e1', 'written with an exponent'],
  ])('typing %s (%s) keeps the text and the bar', (text) => {
    const out = typeLoopBar(atTo(), text, 20);
    expect(out.state.loopDialog).toEqual({ step: 'to', bar: 8, text });
    expect(out.effects).toEqual([]);
    expect(leaveLoopField(out.state).loopDialog).toEqual({ step: 'to', bar: 8, text: '8' });
  });

  it('a valid number moves the bar and the position at once', () => {
    const out = typeLoopBar(atTo(), '12', 20);
    expect(out.state.loopDialog).toEqual({ step: 'to', bar: 12, text: '12' });
    expect(out.effects).toEqual([{ kind: 'seekBar', bar: 12 }]);
  });

  it('the slider cannot go below the start at step "to" nor past the last bar', () => {
    expect(openLoopDialog(atTo(), 'to', 2, 20).state.loopDialog?.bar).toBe(5);
    expect(openLoopDialog(atTo(), 'to', 40, 20).state.loopDialog?.bar).toBe(20);
    expect(openLoopDialog(noLoop, 'from', 0, 20).state.loopDialog?.bar).toBe(1);
  });

  it.each([
    ['7', 1, 20, 7],
    [' 7 ', 1, 20, 7],
    ['5', 5, 20, 5],
    ['4', 5, 20, null],
    ['0', 1, 20, null],
    ['20', 1, 20, 20],
    ['21', 1, 20, null],
    ['abc', 1, 20, null],
  ])('parseLoopBar(%j, %i, %i) is %s', (text, min, max, bar) => {
    expect(parseLoopBar(text, min, max)).toBe(bar);
  });
});

describe('the loop band', () => {
  it('shows the bar being picked, then the range being picked, then the loop', () => {
    const plan = fakePlan(20);
    const picking = press([stopped(5)], 20).state;
    expect(loopBandBars(picking)).toEqual({ from: 5, to: 5 });
    const ending = openLoopDialog(press([stopped(5), stopped(5)], 20).state, 'to', 9, 20).state;
    expect(loopBandBars(ending)).toEqual({ from: 5, to: 9 });
    expect(loopBand(plan, ending)).toEqual({ start: 8, end: 18 });
    expect(loopBandBars(press([playing(3)], 20).state)).toBeNull();
    expect(loopBandBars(noLoop)).toBeNull();
  });

  it('a loop whose last bar is the final bar ends at the duration', () => {
    const plan = fakePlan(6, 11.5);
    const s = press([playing(4), playing(6)], 6).state;
    expect(loopBand(plan, s)).toEqual({ start: 6, end: 11.5 });
  });
});

describe('barCountOf', () => {
  it.each([
    [fakePlan(20), 20],
    [fakePlan(6, 11.5), 6],
    [fakePlan(1, 0), 1],
  ])('counts the bars up to the end', (plan, count) => {
    expect(barCountOf(plan)).toBe(count);
  });
  it('is 1 without a plan', () => expect(barCountOf(null)).toBe(1));
});
