// The A–B practice loop by whole bars: its state machine, kept pure so that the
// button, the key L and the dialog all step it the same way, and the hook that
// applies its outcomes to the transport.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { PlaybackPlan } from '../plan';
import type { BarLoop } from './use-transport';
import { engineLoop } from './use-transport';

export type { BarLoop };

export type LoopStep = 'from' | 'to';

/** The open loop dialog: the step, the chosen bar and what the number field shows. */
export interface LoopDialogState {
  step: LoopStep;
  bar: number;
  text: string;
}

export interface CompleteLoop {
  from: number;
  to: number;
}

export interface LoopState {
  loopRange: BarLoop | null;
  loopDialog: LoopDialogState | null;
  lastLoop: CompleteLoop | null;
}

export const noLoop: LoopState = Object.freeze({ loopRange: null, loopDialog: null, lastLoop: null });

/** What the state machine needs to know of the transport at the moment of the action. */
export interface LoopContext {
  barCount: number;
  /** The engine is playing or a countdown is shown. */
  running: boolean;
  /** The bar at the engine's position. */
  currentBar: number;
}

/** Side effects of a step, applied by the caller: seek to a bar's start, or set or clear the engine loop. */
export type LoopEffect = { kind: 'seekBar'; bar: number } | { kind: 'engineLoop'; range: CompleteLoop | null };

export interface LoopOutcome {
  state: LoopState;
  effects: LoopEffect[];
}

export const isComplete = (range: BarLoop | null | undefined): range is CompleteLoop =>
  !!range && range.to !== undefined;

const clampBar = (bar: number, barCount: number): number => {
  const count = Math.max(1, Math.floor(barCount) || 1);
  if (!Number.isFinite(bar)) return 1;
  return Math.min(count, Math.max(1, Math.round(bar)));
};

/** The dialog's bounds: at step "to" no bar before the start. */
export function loopBounds(state: LoopState, step: LoopStep, barCount: number): { min: number; max: number } {
  const max = Math.max(1, Math.floor(barCount) || 1);
  const min = step === 'to' && state.loopRange ? Math.min(max, state.loopRange.from) : 1;
  return { min, max };
}

/** Opens (or moves) the dialog at a bar; the position follows so the stage shows that bar. */
export function openLoopDialog(state: LoopState, step: LoopStep, bar: number, barCount: number): LoopOutcome {
  const { min, max } = loopBounds(state, step, barCount);
  const b = Math.min(max, Math.max(min, clampBar(bar, barCount)));
  return {
    state: { ...state, loopDialog: { step, bar: b, text: String(b) } },
    effects: [{ kind: 'seekBar', bar: b }],
  };
}

/** Closes the dialog and drops the half-made loop. */
export function cancelLoopDialog(state: LoopState): LoopOutcome {
  // A complete range never coexists with the dialog, but if it did its engine loop must go too.
  const effects: LoopEffect[] = isComplete(state.loopRange) ? [{ kind: 'engineLoop', range: null }] : [];
  return { state: { ...state, loopDialog: null, loopRange: null }, effects };
}

function complete(state: LoopState, a: number, b: number): LoopOutcome {
  const range = { from: Math.min(a, b), to: Math.max(a, b) };
  return {
    state: { loopRange: range, loopDialog: null, lastLoop: range },
    effects: [{ kind: 'engineLoop', range }],
  };
}

/** The end bar offered after a start: the last loop's end when it still fits, else a four-bar loop. */
export function offeredEnd(from: number, lastLoop: CompleteLoop | null, barCount: number): number {
  if (lastLoop && lastLoop.to >= from) return clampBar(lastLoop.to, barCount);
  return Math.min(Math.max(1, Math.floor(barCount) || 1), from + 3);
}

function offerEnd(state: LoopState, from: number, barCount: number): LoopOutcome {
  const withStart: LoopState = { ...state, loopRange: { from } };
  return openLoopDialog(withStart, 'to', offeredEnd(from, state.lastLoop, barCount), barCount);
}

/** One step of the loop: the loop button, the key L, the dialog's primary button and Enter. */
export function loopAction(state: LoopState, ctx: LoopContext): LoopOutcome {
  const dialog = state.loopDialog;
  if (dialog?.step === 'from') return offerEnd({ ...state, loopDialog: null }, dialog.bar, ctx.barCount);
  if (dialog?.step === 'to' && state.loopRange) {
    // The dialog left the position at the end bar it showed, inside the loop, where the
    // engine would start: play starts at the loop's first bar instead.
    const done = complete(state, state.loopRange.from, dialog.bar);
    return { ...done, effects: [...done.effects, { kind: 'seekBar', bar: Math.min(state.loopRange.from, dialog.bar) }] };
  }
  if (isComplete(state.loopRange)) {
    return { state: { ...state, loopRange: null, loopDialog: null }, effects: [{ kind: 'engineLoop', range: null }] };
  }
  // A dialog at step "to" without a start cannot be made by these steps; treat it as none.
  const base: LoopState = { ...state, loopDialog: null };
  const current = clampBar(ctx.currentBar, ctx.barCount);
  if (state.loopRange) {
    if (ctx.running) return complete(base, current, state.loopRange.from);
    return offerEnd(base, state.loopRange.from, ctx.barCount);
  }
  if (ctx.running) return { state: { ...base, loopRange: { from: current } }, effects: [] };
  return openLoopDialog(base, 'from', state.lastLoop ? state.lastLoop.from : current, ctx.barCount);
}

/** The bar a typed text names, when it is a whole number within the bounds; else none. */
export function parseLoopBar(text: string, min: number, max: number): number | null {
  const t = text.trim();
  if (!/^\d+$/.test(t)) return null;
  const n = Number(t);
  return n >= min && n <= max ? n : null;
}

/** The number field changed: the bar follows a valid number, otherwise only the text changes. */
export function typeLoopBar(state: LoopState, text: string, barCount: number): LoopOutcome {
  const dialog = state.loopDialog;
  if (!dialog) return { state, effects: [] };
  const { min, max } = loopBounds(state, dialog.step, barCount);
  const bar = parseLoopBar(text, min, max);
  if (bar === null) return { state: { ...state, loopDialog: { ...dialog, text } }, effects: [] };
  return openLoopDialog(state, dialog.step, bar, barCount);
}

/** Leaving the number field puts the bar's number back. */
export function leaveLoopField(state: LoopState): LoopState {
  const dialog = state.loopDialog;
  if (!dialog || dialog.text === String(dialog.bar)) return state;
  return { ...state, loopDialog: { ...dialog, text: String(dialog.bar) } };
}

const enDash = '\u2013';

/** The loop button's label: A–B, 7–? while waiting, 5–8 when complete. */
export function loopButtonLabel(range: BarLoop | null): string {
  if (!range) return `A${enDash}B`;
  return range.to === undefined ? `${range.from}${enDash}?` : `${range.from}${enDash}${range.to}`;
}

/** The bars the seek bar's band marks: the bar being picked, then the range being picked, then the loop. */
export function loopBandBars(state: LoopState): CompleteLoop | null {
  const dialog = state.loopDialog;
  if (dialog) {
    const from = dialog.step === 'to' && state.loopRange ? state.loopRange.from : dialog.bar;
    return { from: Math.min(from, dialog.bar), to: Math.max(from, dialog.bar) };
  }
  return isComplete(state.loopRange) ? { from: state.loopRange.from, to: state.loopRange.to } : null;
}

/** The band in seconds on the seek bar, or none. */
export function loopBand(plan: Pick<PlaybackPlan, 'barTime' | 'duration'>, state: LoopState): { start: number; end: number } | null {
  return engineLoop(plan, loopBandBars(state));
}

/** The number of bars of a plan: the bar just before its end, at least 1. */
export function barCountOf(plan: Pick<PlaybackPlan, 'barBeat' | 'duration'> | null): number {
  if (!plan) return 1;
  const bar = plan.barBeat(Math.max(0, plan.duration - 0.001)).bar;
  return Number.isFinite(bar) ? Math.max(1, Math.floor(bar)) : 1;
}

/** What the loop hook needs of the transport. */
export interface LoopTransport {
  engine: { isPlaying(): boolean; position(): number; setLoop(range: { start: number; end: number } | null): void } | null;
  playing: boolean;
  countdown: number | null;
  loopRange: BarLoop | null;
  setLoopRange(loop: BarLoop | null): void;
  seekTo(seconds: number): void;
}

export interface LoopDialogOffset {
  x: number;
  y: number;
}

export interface LoopControls extends LoopState {
  barCount: number;
  loopDialogOffset: LoopDialogOffset;
  setLoopDialogOffset(offset: LoopDialogOffset): void;
  loopAction(): void;
  openLoopDialog(step: LoopStep, bar: number): void;
  cancelLoopDialog(): void;
  typeLoopBar(text: string): void;
  leaveLoopField(): void;
  band: { start: number; end: number } | null;
}

// Lasts for the life of the page, across dialogs and songs.
let pageDialogOffset: LoopDialogOffset = { x: 0, y: 0 };

/** The App's loop state; the range itself is kept by the transport, which hands it to a rebuilt engine. */
export function useLoop(plan: PlaybackPlan | null, transport: LoopTransport): LoopControls {
  const [loopDialog, setLoopDialog] = useState<LoopDialogState | null>(null);
  const [lastLoop, setLastLoop] = useState<CompleteLoop | null>(null);
  const [offset, setOffsetState] = useState<LoopDialogOffset>(pageDialogOffset);
  const barCount = useMemo(() => barCountOf(plan), [plan]);

  // Key presses may come faster than renders: each step reads and writes the latest state.
  const latest = useRef({ plan, transport, barCount, state: { loopRange: transport.loopRange, loopDialog, lastLoop } as LoopState });
  latest.current.plan = plan;
  latest.current.transport = transport;
  latest.current.barCount = barCount;
  latest.current.state = { loopRange: transport.loopRange, loopDialog, lastLoop };

  const apply = useCallback((outcome: LoopOutcome) => {
    const { plan: p, transport: tr } = latest.current;
    const before = latest.current.state;
    latest.current.state = outcome.state;
    if (outcome.state.loopRange !== before.loopRange) tr.setLoopRange(outcome.state.loopRange);
    if (outcome.state.loopDialog !== before.loopDialog) setLoopDialog(outcome.state.loopDialog);
    if (outcome.state.lastLoop !== before.lastLoop) setLastLoop(outcome.state.lastLoop);
    if (!p) return;
    for (const effect of outcome.effects) {
      if (effect.kind === 'seekBar') tr.seekTo(p.barTime(effect.bar));
      else tr.engine?.setLoop(engineLoop(p, effect.range));
    }
  }, []);

  const action = useCallback(() => {
    const { plan: p, transport: tr, barCount: count, state } = latest.current;
    if (!p) return;
    const engine = tr.engine;
    const running = (engine?.isPlaying() ?? false) || tr.countdown !== null;
    const currentBar = p.barBeat(engine ? engine.position() : 0).bar;
    apply(loopAction(state, { barCount: count, running, currentBar }));
  }, [apply]);

  const open = useCallback(
    (step: LoopStep, bar: number) => {
      if (!latest.current.plan) return;
      apply(openLoopDialog(latest.current.state, step, bar, latest.current.barCount));
    },
    [apply],
  );
  const cancel = useCallback(() => apply(cancelLoopDialog(latest.current.state)), [apply]);
  const type = useCallback(
    (text: string) => apply(typeLoopBar(latest.current.state, text, latest.current.barCount)),
    [apply],
  );
  const leave = useCallback(() => apply({ state: leaveLoopField(latest.current.state), effects: [] }), [apply]);
  const setOffset = useCallback((o: LoopDialogOffset) => {
    pageDialogOffset = o;
    setOffsetState(o);
  }, []);

  // A new plan forgets the dialog and the last loop (the transport drops the range and the engine loop).
  useEffect(() => {
    latest.current.state = { loopRange: null, loopDialog: null, lastLoop: null };
    setLoopDialog(null);
    setLastLoop(null);
  }, [plan]);

  // Playing begins (after any countdown): the dialog and its half-made loop go.
  useEffect(() => {
    if (transport.playing && latest.current.state.loopDialog) cancel();
  }, [transport.playing, cancel]);

  const state: LoopState = { loopRange: transport.loopRange, loopDialog, lastLoop };
  const band = plan ? loopBand(plan, state) : null;
  return {
    ...state,
    barCount,
    loopDialogOffset: offset,
    setLoopDialogOffset: setOffset,
    loopAction: action,
    openLoopDialog: open,
    cancelLoopDialog: cancel,
    typeLoopBar: type,
    leaveLoopField: leave,
    band,
  };
}
