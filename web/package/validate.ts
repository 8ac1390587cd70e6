import type { Button, HandBoard, IssueCode, IssueLevel, RegisterChange, SongDocument, ValidationIssue } from './format';
import { leftModeAt, registersOf, soundOf } from '../instrument';

/** Same notes as a multiset; neither list is reordered. */
export function samePitches(a: readonly number[], b: readonly number[]): boolean {
  if (a.length !== b.length) return false;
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
    return String(value);
  }
}

interface Held {
  button: unknown;
  finger: unknown;
  end: number;
}

type ValidatedDocument = Pick<SongDocument, 'instrument' | 'score'>;

/** Checks a score against its (already canonical) instrument; changes nothing. */
export function validateScore(doc: ValidatedDocument): ValidationIssue[] {
  const issues: ValidationIssue[] = [];
  const add = (level: IssueLevel, code: IssueCode, message: string, eventId?: unknown) => {
    const issue: ValidationIssue = { level, code, message };
    if (eventId !== undefined) issue.eventId = eventId as number;
    issues.push(issue);
  };
  const { score, instrument } = doc;
  if (score === null || typeof score !== 'object') throw new TypeError('score is not an object');
  if (instrument === null || typeof instrument !== 'object') throw new TypeError('instrument is not an object');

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

  const buttonIds = new Map<HandBoard, Set<unknown>>();
  const idsOf = (board: HandBoard) => {
    let ids = buttonIds.get(board);
    if (!ids) {
      ids = new Set(list<Button>(board.buttons, 'buttons').map((b) => b.id));
      buttonIds.set(board, ids);
    }
    return ids;
  };
  const rightMode = list(instrument.rightHand.modes, 'right-hand modes')[0]?.id ?? '';

  let previous = -Infinity;
  const latestEnd = new Map<string, number>();
  const held: Record<'R' | 'L', Held[]> = { R: [], L: [] };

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
    if (!idsOf(board).has(button)) {
      add('error', 'unknown-button', `button "${shown(button)}" does not exist`, e.id);
      continue;
    }

    const mode = hand === 'L' ? leftModeAt(doc, tick) : rightMode;
    const sound = soundOf(board, mode, button);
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

    const still = held[hand].filter((h) => h.end > tick);
    if (still.length + 1 > fingers.length) add('error', 'too-many-buttons', 'more buttons than fingers', e.id);
    if (finger !== null && still.some((h) => h.finger === finger && h.button !== button)) {
      add('error', 'finger-conflict', `finger ${shown(finger)} already holds another button`, e.id);
    }
    still.push({ button, finger, end });
    held[hand] = still;
  }
  return issues;
}
