// Which buttons to light at one moment of heard time; computed afresh for
// every drawn frame, so it only looks at the presses near that moment.
import type { Hand } from '../package';
import { lastAtOrBefore } from '../audio';
import type { PlaybackPlan } from './plan';

export interface ActiveEntry {
  active: true;
  finger: number | null;
  fingerHidden: boolean;
}

export interface UpcomingEntry {
  /** Above 0 (the far edge of the window) and below 1 (now). */
  upcoming: number;
  finger: number | null;
  fingerHidden: boolean;
}

export interface DuplicateEntry {
  duplicate: true;
  /** The finger of the active press whose notes this button repeats. */
  finger: number | null;
}

export type HighlightEntry = ActiveEntry | UpcomingEntry | DuplicateEntry;

/** Per hand, button id → entry, in the order buttons were first entered. */
export interface HighlightState {
  R: Map<string, HighlightEntry>;
  L: Map<string, HighlightEntry>;
}

export type HiddenHands = Readonly<Record<Hand, boolean>>;
/** The mode whose duplicates are marked, per hand. */
export type DuplicateModes = Readonly<Record<Hand, string>>;

const hands: readonly Hand[] = ['R', 'L'];

const isActive = (e: HighlightEntry | undefined): e is ActiveEntry => e !== undefined && 'active' in e;

/** Makes the entries of one state: new objects, or ones used again. */
interface EntryMaker {
  active(finger: number | null, fingerHidden: boolean): ActiveEntry;
  upcoming(upcoming: number, finger: number | null, fingerHidden: boolean): UpcomingEntry;
  duplicate(finger: number | null): DuplicateEntry;
}

const freshEntries: EntryMaker = {
  active: (finger, fingerHidden) => ({ active: true, finger, fingerHidden }),
  upcoming: (upcoming, finger, fingerHidden) => ({ upcoming, finger, fingerHidden }),
  duplicate: (finger) => ({ duplicate: true, finger }),
};

type StatesPlan = Pick<PlaybackPlan, 'presses' | 'maxPress' | 'duplicatesOf'>;

export function buttonStates(
  plan: StatesPlan,
  t: number,
  window: number,
  hidden: HiddenHands,
  duplicateModes?: DuplicateModes | null,
): HighlightState {
  return collectStates({ R: new Map(), L: new Map() }, freshEntries, plan, t, window, hidden, duplicateModes);
}

/**
 * buttonStates for a frame loop: each fill gives the same maps and entry
 * objects again, refilled, so the result holds only until the next fill.
 */
export class ButtonStatesScratch implements EntryMaker {
  private readonly state: HighlightState = { R: new Map(), L: new Map() };
  private readonly actives: ActiveEntry[] = [];
  private readonly upcomings: UpcomingEntry[] = [];
  private readonly duplicates: DuplicateEntry[] = [];
  private used = { active: 0, upcoming: 0, duplicate: 0 };

  fill(plan: StatesPlan, t: number, window: number, hidden: HiddenHands, duplicateModes?: DuplicateModes | null): HighlightState {
    this.used.active = this.used.upcoming = this.used.duplicate = 0;
    this.state.R.clear();
    this.state.L.clear();
    return collectStates(this.state, this, plan, t, window, hidden, duplicateModes);
  }

  active(finger: number | null, fingerHidden: boolean): ActiveEntry {
    const e = this.actives[this.used.active] ?? (this.actives[this.used.active] = { active: true, finger, fingerHidden });
    this.used.active++;
    e.finger = finger;
    e.fingerHidden = fingerHidden;
    return e;
  }

  upcoming(upcoming: number, finger: number | null, fingerHidden: boolean): UpcomingEntry {
    const e = this.upcomings[this.used.upcoming] ?? (this.upcomings[this.used.upcoming] = { upcoming, finger, fingerHidden });
    this.used.upcoming++;
    e.upcoming = upcoming;
    e.finger = finger;
    e.fingerHidden = fingerHidden;
    return e;
  }

  duplicate(finger: number | null): DuplicateEntry {
    const e = this.duplicates[this.used.duplicate] ?? (this.duplicates[this.used.duplicate] = { duplicate: true, finger });
    this.used.duplicate++;
    e.finger = finger;
    return e;
  }
}

function collectStates(
  state: HighlightState,
  make: EntryMaker,
  plan: StatesPlan,
  t: number,
  window: number,
  hidden: HiddenHands,
  duplicateModes?: DuplicateModes | null,
): HighlightState {
  const presses = plan.presses;
  // A window that is no positive number shows nothing ahead, and cannot stop
  // the scan before the presses that sound now.
  const ahead = Number.isFinite(window) && window > 0 ? window : 0;
  // No press before the scan start can still sound: none lasts longer than
  // maxPress. The slack keeps a press that ends a rounding error after t.
  const from = t - plan.maxPress;
  const first = Math.max(0, lastAtOrBefore(presses, from - 1e-9 * (1 + Math.abs(from)), 'start'));
  const last = t + ahead;

  for (let i = first; i < presses.length; i++) {
    const p = presses[i];
    if (p.start > last) break;
    if (hidden[p.hand]) continue;
    const map = state[p.hand];
    if (!map) continue;
    if (p.start <= t && t < p.end) {
      map.set(p.button, make.active(p.finger, p.fingerHidden));
    } else if (p.start > t) {
      const entry = map.get(p.button);
      if (isActive(entry)) continue;
      const u = 1 - (p.start - t) / ahead;
      const current = entry !== undefined && 'upcoming' in entry ? entry.upcoming : 0;
      if (u > current) map.set(p.button, make.upcoming(u, p.finger, p.fingerHidden));
    }
  }

  if (duplicateModes) {
    for (const hand of hands) {
      const map = state[hand];
      if (map.size === 0) continue;
      // The active entries as the scan above left them; marks added below are not active.
      const active: string[] = [];
      for (const [button, entry] of map) if (isActive(entry)) active.push(button);
      const mode = duplicateModes[hand];
      for (const button of active) {
        const others = plan.duplicatesOf(hand, mode, button);
        if (others.length === 0) continue;
        const finger = (map.get(button) as ActiveEntry).finger;
        for (const other of others) {
          if (!isActive(map.get(other))) map.set(other, make.duplicate(finger));
        }
      }
    }
  }
  return state;
}

/** The left-hand mode in force at a time, or the default before any change. */
export function leftModeAtTime(plan: Pick<PlaybackPlan, 'modes'>, t: number, fallback: string): string {
  const i = lastAtOrBefore(plan.modes, t, 'time');
  return i >= 0 ? plan.modes[i].mode : fallback;
}
