import type { Button, ButtonSound, HandBoard, Mode, RegisterChange, SongDocument } from '../format';
import { leftModeAt, registersOf } from '../instrument';

export type IssueLevel = 'error' | 'warning';

export type IssueCode =
  | 'bad-ppq' | 'missing-start' | 'unknown-mode' | 'unknown-register'
  | 'unsorted' | 'bad-duration' | 'bad-hand' | 'unknown-button'
  | 'pitch-mismatch' | 'silent-button' | 'missing-finger' | 'bad-finger'
  | 'button-overlap' | 'too-many-buttons' | 'finger-conflict';

export interface ValidationIssue {
  level: IssueLevel;
  code: IssueCode;
  message: string;
  /** Only on the per-event checks. */
  eventId?: number;
}

/** Same notes as a multiset; neither list is reordered. */
export function samePitches(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
  // Presses usually store the button's notes in its order: no copies then.
  let same = 0;
  while (same < a.length && a[same] === b[same]) same++;
  if (same === a.length) return true;
  const x = [...a].sort((p, q) => p - q);
  const y = [...b].sort((p, q) => p - q);
  return x.every((p, i) => p === y[i]);
}

function list<T>(value: T[] | null | undefined, what: string): T[] {
  if (!Array.isArray(value)) throw new TypeError(`${what} is not a list`);
  return value;
}

/** A value as written into a message; an absent one shows as "(none)". */
function shown(value: unknown): string {
  if (value === undefined) return '(none)';
  if (typeof value === 'string') return value;
  try {
    return JSON.stringify(value) ?? String(value);
  } catch {
    return String(value); // a value JSON cannot write (a BigInt, a cycle) is still shown
  }
}

interface Held {
  button: unknown;
  finger: unknown;
  end: number;
}

/**
 * The presses a hand still holds. A heap by end time keeps pruning cheap, and
 * per-finger counts answer "does this finger hold another button" without a
 * scan, so a file of thousands of overlapping presses cannot stall the page.
 */
class HeldPresses {
  private heap: Held[] = [];
  private byFinger = new Map<unknown, Map<unknown, number>>();

  get size(): number {
    return this.heap.length;
  }

  /** Releases every press that ends at or before the tick. */
  releaseUntil(tick: number): void {
    while (this.heap.length > 0 && !(this.heap[0].end > tick)) {
      const h = this.pop();
      const buttons = this.byFinger.get(h.finger)!;
      const n = buttons.get(h.button)! - 1;
      if (n === 0) buttons.delete(h.button);
      else buttons.set(h.button, n);
      if (buttons.size === 0) this.byFinger.delete(h.finger);
    }
  }

  fingerHoldsOther(finger: unknown, button: unknown): boolean {
    const buttons = this.byFinger.get(finger);
    if (!buttons) return false;
    return buttons.size > 1 || !buttons.has(button);
  }

  add(h: Held): void {
    let buttons = this.byFinger.get(h.finger);
    if (!buttons) this.byFinger.set(h.finger, (buttons = new Map()));
    buttons.set(h.button, (buttons.get(h.button) ?? 0) + 1);
    const a = this.heap;
    a.push(h);
    for (let i = a.length - 1; i > 0; ) {
      const p = (i - 1) >> 1;
      if (!(a[i].end < a[p].end)) break;
      [a[i], a[p]] = [a[p], a[i]];
      i = p;
    }
  }

  private pop(): Held {
    const a = this.heap;
    const top = a[0];
    const last = a.pop()!;
    if (a.length > 0) {
      a[0] = last;
      for (let i = 0; ; ) {
        const l = 2 * i + 1;
        const r = l + 1;
        let m = i;
        if (l < a.length && a[l].end < a[m].end) m = l;
        if (r < a.length && a[r].end < a[m].end) m = r;
        if (m === i) break;
        [a[i], a[m]] = [a[m], a[i]];
        i = m;
      }
    }
    return top;
  }
}

type ValidatedDocument = Pick<SongDocument, 'instrument' | 'score'>;
type AddIssue = (level: IssueLevel, code: IssueCode, message: string, eventId?: unknown) => void;

/** Checks a score against its (already canonical) instrument; changes nothing. */
export function validateScore(doc: ValidatedDocument): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const add: AddIssue = (level, code, message, eventId) => {
    const issue: ValidationIssue = { level, code, message };
    if (eventId !== undefined) issue.eventId = eventId as number;
    issues.push(issue);
  };
  const { score, instrument } = doc;
  if (score === null || typeof score !== 'object') throw new TypeError('score is not an object');
  if (instrument === null || typeof instrument !== 'object') throw new TypeError('instrument is not an object');
  checkScore(doc, add);
  checkEvents(doc, add);
  return issues;
}

/** The checks of the score as a whole: ppq, the time maps' starts, modes and registers named. */
function checkScore({ score, instrument }: ValidatedDocument, add: AddIssue): void {
  if (!(typeof score.ppq === 'number' && score.ppq > 0)) add('error', 'bad-ppq', 'ppq must be positive');

  for (const name of ['tempo', 'timeSignatures', 'expression'] as const) {
    const first = list<{ tick: number }>(score[name], name)[0];
    if (first == null || first.tick !== 0) add('error', 'missing-start', `${name} must start at tick 0`);
  }

  const leftModes = list(instrument.leftHand.modes, 'left-hand modes');
  const modeIds = new Set(leftModes.map((m) => m.id));
  for (const change of list(score.leftMode, 'leftMode')) {
    if (!modeIds.has(change.mode)) add('error', 'unknown-mode', `unknown left-hand mode "${shown(change.mode)}"`);
  }

  const registers = registersOf(instrument);
  const changes = score.registers ?? { right: [], left: [] };
  for (const [side, key] of [['right', 'right'], ['left', 'left']] as const) {
    const known = new Set(list(registers[key], `${side} registers`).map((r) => r.id));
    const sideChanges: RegisterChange[] = changes[key] == null ? [] : list(changes[key], `${side} register changes`);
    for (const c of sideChanges) {
      if (!known.has(c.register)) add('warning', 'unknown-register', `unknown ${side}-hand register "${shown(c.register)}"`);
    }
  }
}

/**
 * Button ids and the first mode of each id, indexed once per board: a board
 * with very many buttons or modes must not make every press scan them.
 */
class BoardIndex {
  private buttonIds = new Map<HandBoard, Set<unknown>>();
  private modes = new Map<HandBoard, Map<unknown, Mode>>();

  hasButton(board: HandBoard, buttonId: unknown): boolean {
    let ids = this.buttonIds.get(board);
    if (!ids) {
      ids = new Set(list<Button>(board.buttons, 'buttons').map((b) => b.id));
      this.buttonIds.set(board, ids);
    }
    return ids.has(buttonId);
  }

  soundIn(board: HandBoard, modeId: string, buttonId: unknown): ButtonSound | undefined {
    let modes = this.modes.get(board);
    if (!modes) {
      modes = new Map();
      for (const m of list(board.modes, 'modes')) if (!modes.has(m.id)) modes.set(m.id, m);
      this.modes.set(board, modes);
    }
    const map = modes.get(modeId)?.map;
    if (map == null || !Object.prototype.hasOwnProperty.call(map, buttonId as string)) return undefined;
    return map[buttonId as string] ?? undefined;
  }
}

/** The checks of each press, in list order. */
function checkEvents(doc: ValidatedDocument, add: AddIssue): void {
  const { score, instrument } = doc;
  const boards = new BoardIndex();
  const rightMode = list(instrument.rightHand.modes, 'right-hand modes')[0]?.id ?? '';
  let previous = -Infinity;
  const latestEnd = new Map<string, number>();
  const held = { R: new HeldPresses(), L: new HeldPresses() };

  for (const e of list(score.events, 'events')) {
    if (e === null || typeof e !== 'object') throw new TypeError('an event is not an object');
    const { tick, dur, hand, button, finger } = e;
    if (typeof tick !== 'number' || !Number.isFinite(tick)) throw new TypeError('an event tick is not a number');
    if (tick < previous) add('error', 'unsorted', 'events must be sorted by tick', e.id);
    previous = tick;
    const durOk = typeof dur === 'number' && dur > 0 && Number.isFinite(dur);
    if (!durOk) add('error', 'bad-duration', 'duration must be positive', e.id);

    if (hand !== 'R' && hand !== 'L') {
      add('error', 'bad-hand', `unknown hand "${shown(hand)}"`, e.id);
      continue;
    }
    const board = hand === 'R' ? instrument.rightHand : instrument.leftHand;
    if (!boards.hasButton(board, button)) {
      add('error', 'unknown-button', `button "${shown(button)}" does not exist`, e.id);
      continue;
    }

    const mode = hand === 'L' ? leftModeAt(doc, tick) : rightMode;
    const sound = boards.soundIn(board, mode, button);
    if (sound) {
      if (!samePitches(list(sound.pitches, 'button pitches'), list(e.pitches, 'event pitches'))) {
        add('error', 'pitch-mismatch', `pitches do not match button "${button}"`, e.id);
      }
    } else {
      add('error', 'silent-button', `button "${button}" is silent in mode "${mode}"`, e.id);
    }

    const fingers = list(board.fingers, 'fingers');
    if (finger === null) add('warning', 'missing-finger', 'finger is not set', e.id);
    else if (!fingers.includes(finger)) add('error', 'bad-finger', `finger ${shown(finger)} is not available`, e.id);

    // A bad duration still records its start, so later presses compare sanely.
    const end = tick + (durOk ? dur : 0);
    const key = `${hand}:${button}`;
    const last = latestEnd.get(key);
    if (last !== undefined && last > tick) add('error', 'button-overlap', `button "${button}" is pressed twice`, e.id);
    latestEnd.set(key, last === undefined || end > last ? end : last);

    const still = held[hand];
    still.releaseUntil(tick);
    if (still.size + 1 > fingers.length) add('error', 'too-many-buttons', 'more buttons than fingers', e.id);
    if (finger !== null && still.fingerHoldsOther(finger, button)) {
      add('error', 'finger-conflict', `finger ${shown(finger)} already holds another button`, e.id);
    }
    still.add({ button, finger, end });
  }
}
