// The timed form of one shown document: built once, never changed, and read
// by the engine, the stage and the transport on every pass and frame.
import type {
  Hand, HandBoard, Instrument, PackageManifest, Reed, Register, RegisterChange, Score,
} from '../package';
import { findMode, findRegister, fingerWorthShowing, leftModeAt, registersOf, soundOf } from '../instrument';
import { BarMap, TempoMap, lastAtOrBefore, type BarBeat, type CurvePoint } from '../audio';

export interface Press {
  id: number;
  hand: Hand;
  button: string;
  finger: number | null;
  /** The finger number is not drawn; only ever true for the left hand. */
  fingerHidden: boolean;
  pitches: number[];
  /** Reeds of the hand's register in force; absent when the hand has no registers. */
  reeds?: Reed[];
  /** 1.4 for an accented event; absent means 1. */
  gain?: number;
  start: number;
  end: number;
}

export interface MetronomeBeat {
  time: number;
  /** The first beat of a bar. */
  accent: boolean;
}

export interface CountInPlan {
  beats: number;
  /** Seconds between clicks at tempo factor 1. */
  interval: number;
  /** Every barBeats-th click, counted from the first, is accented. */
  barBeats: number;
}

export interface ModeTime {
  time: number;
  mode: string;
}

export interface PlaybackPlan {
  readonly presses: readonly Press[];
  readonly beats: readonly MetronomeBeat[];
  readonly curve: readonly CurvePoint[];
  readonly modes: readonly ModeTime[];
  readonly duration: number;
  readonly maxPress: number;
  barBeat(seconds: number): BarBeat;
  barTime(bar: number): number;
  registerAt(hand: Hand, seconds: number): Register | undefined;
  duplicatesOf(hand: Hand, modeId: string, buttonId: string): readonly string[];
  countIn(seconds: number): CountInPlan;
}

export interface PlanDocument {
  manifest: Pick<PackageManifest, 'lengthTicks'>;
  instrument: Instrument;
  score: Score;
}

export const accentGain = 1.4;

// A corrupt length could otherwise ask for billions of clicks; this is days
// of music at any usual tempo.
export const maxBeats = 500_000;

const listOr = <T>(list: readonly T[] | null | undefined): readonly T[] => (Array.isArray(list) ? list : []);

/** Resolves a hand's register changes once: the register each change selects. */
function registerLookup(registers: readonly Register[], changes: readonly RegisterChange[]): (tick: number) => Register | undefined {
  const first = registers[0];
  const chosen = changes.map((c) => findRegister(registers, c.register) ?? first);
  return (tick) => {
    const i = lastAtOrBefore(changes, tick, 'tick');
    return i >= 0 ? chosen[i] : first;
  };
}

export function buildPlan(document: PlanDocument): PlaybackPlan {
  const { instrument, score } = document;
  const tempo = new TempoMap(score.ppq, score.tempo);
  const bars = new BarMap(score.ppq, score.timeSignatures);
  const ppq = tempo.ppq;

  const own = registersOf(instrument);
  const scoreRegisters = score.registers ?? { right: [], left: [] };
  const registerOf: Record<Hand, (tick: number) => Register | undefined> = {
    R: registerLookup(listOr(own?.right), listOr(scoreRegisters.right)),
    L: registerLookup(listOr(own?.left), listOr(scoreRegisters.left)),
  };

  const presses: Press[] = [];
  let maxPress = 0;
  let lastEnd = 0;
  for (const event of listOr(score.events)) {
    const hand = event.hand as Hand;
    const articulations = listOr(event.articulations);
    const sounding = articulations.includes('staccato') ? Math.max(1, event.dur * 0.5) : event.dur;
    const start = tempo.tickToSeconds(event.tick);
    const end = tempo.tickToSeconds(event.tick + sounding);
    const press: Press = {
      id: event.id,
      hand,
      button: event.button,
      finger: event.finger,
      fingerHidden:
        hand === 'L' &&
        !fingerWorthShowing(soundOf(instrument.leftHand, leftModeAt(document, event.tick), event.button), event.finger),
      pitches: event.pitches,
      start,
      end,
    };
    const register = registerOf[hand]?.(event.tick);
    if (register) press.reeds = register.reeds;
    if (articulations.includes('accent')) press.gain = accentGain;
    presses.push(press);
    if (end - start > maxPress) maxPress = end - start;
    if (end > lastEnd) lastEnd = end;
  }

  // A length that is no number is left out: the presses alone decide.
  const lengthTicks = document.manifest.lengthTicks;
  const length = Number.isFinite(lengthTicks) ? tempo.tickToSeconds(lengthTicks) : 0;
  const duration = Math.max(length, lastEnd);

  const beats: MetronomeBeat[] = [];
  const signatures = bars.signatures;
  signatures.forEach((s, i) => {
    const step = (ppq * 4) / s.den;
    const limit = i + 1 < signatures.length ? signatures[i + 1].tick : Infinity;
    for (let p = 0; beats.length < maxBeats; p++) {
      const tick = s.tick + p * step;
      if (!(tick < limit)) break;
      const time = tempo.tickToSeconds(tick);
      if (time >= duration - 0.000001) break;
      beats.push({ time, accent: p % s.num === 0 });
    }
  });

  const curve: CurvePoint[] = listOr(score.expression).map((e) => ({
    time: tempo.tickToSeconds(e.tick),
    value: e.value,
    shape: e.shape,
  }));
  const modes: ModeTime[] = listOr(score.leftMode).map((m) => ({ time: tempo.tickToSeconds(m.tick), mode: m.mode }));

  const boards: Record<Hand, HandBoard> = { R: instrument.rightHand, L: instrument.leftHand };
  const lastIndex: { mode: string; index?: ReadonlyMap<string, readonly string[]> }[] = [{ mode: '' }, { mode: '' }];

  const barLength = (num: number, den: number) => (num * 4 * ppq) / den;

  return {
    presses,
    beats,
    curve,
    modes,
    duration,
    maxPress,
    barBeat: (seconds) => bars.barBeatOfTick(tempo.secondsToTick(seconds)),
    barTime: (bar) => tempo.tickToSeconds(bars.barStartTick(bar)),
    registerAt: (hand, seconds) => registerOf[hand]?.(tempo.secondsToTick(seconds)),
    duplicatesOf: (hand, modeId, buttonId) => {
      // Frames ask for the same hand and mode many times in a row.
      const last = lastIndex[hand === 'L' ? 1 : 0];
      if (last.mode !== modeId || last.index === undefined) {
        const board = boards[hand];
        if (!board) return noDuplicates;
        last.mode = modeId;
        last.index = duplicatesIndex(board, modeId);
      }
      return last.index.get(buttonId) ?? noDuplicates;
    },
    countIn: (seconds) => {
      const m = tempo.secondsToTick(seconds);
      const w = bars.indexAt(m);
      const W = signatures[w];
      const B = signatures[w + 1];
      let P = W;
      let extra = 0;
      const wLength = barLength(W.num, W.den);
      if (m === 0 && B && B.tick === wLength && wLength < barLength(B.num, B.den)) {
        // A pick-up bar: count the first full bar and the beats it lacks.
        P = B;
        extra = Math.floor((barLength(P.num, P.den) - wLength) / ((ppq * 4) / P.den) + 0.5);
      }
      const beat = (ppq * 4) / P.den;
      return { beats: P.num + extra, interval: tempo.tickToSeconds(m + beat) - tempo.tickToSeconds(m), barBeats: P.num };
    },
  };
}

const noDuplicates: readonly string[] = Object.freeze([]);

// The previous bar is the target within this much of a bar's start.
const barBackGrace = 0.4;
// "Exactly 0.4 s into a bar" must not fail by a rounding error.
const graceSlack = 1e-9;

/** Where the bar-back step goes: this bar's start, or the previous bar's early in a bar. */
export function barBackTarget(plan: PlaybackPlan, seconds: number): number {
  const n = plan.barBeat(seconds).bar;
  const start = plan.barTime(n);
  if (seconds - start > barBackGrace + graceSlack || n <= 1) return start;
  return plan.barTime(n - 1);
}

/** Where the bar-forward step goes: the next bar's start, at most the end. */
export function barForwardTarget(plan: PlaybackPlan, seconds: number): number {
  return Math.min(plan.duration, plan.barTime(plan.barBeat(seconds).bar + 1));
}

// Per board, per mode id; a board that is dropped takes its entries with it.
const duplicateCache = new WeakMap<object, Map<string, ReadonlyMap<string, readonly string[]>>>();

/**
 * Button id → the other buttons of the board that sound exactly the same
 * pitch list, in stored order, in that mode. Buttons without duplicates, and
 * every sound that is not matched exactly, have no entry.
 */
export function duplicatesIndex(board: Pick<HandBoard, 'modes'>, modeId: string): ReadonlyMap<string, readonly string[]> {
  let perMode = duplicateCache.get(board);
  if (!perMode) {
    perMode = new Map();
    duplicateCache.set(board, perMode);
  }
  const known = perMode.get(modeId);
  if (known) return known;

  const index = new Map<string, readonly string[]>();
  const map = findMode(board, modeId)?.map;
  if (map != null && typeof map === 'object') {
    const groups = new Map<string, string[]>();
    for (const [button, sound] of Object.entries(map)) {
      if (sound == null || sound.match !== 'exact' || !Array.isArray(sound.pitches)) continue;
      const key = sound.pitches.join(',');
      const group = groups.get(key);
      if (group) group.push(button);
      else groups.set(key, [button]);
    }
    for (const group of groups.values()) {
      if (group.length < 2) continue;
      for (const button of group) index.set(button, Object.freeze(group.filter((b) => b !== button)));
    }
  }
  perMode.set(modeId, index);
  return index;
}
