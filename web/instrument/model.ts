import type { Button, ButtonSound, HandBoard, Instrument, Mode, Score, ScoreEvent } from '../format';
import { customaryFingers } from './builtins';

const own = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

export function findMode(board: Pick<HandBoard, 'modes'>, modeId: string): Mode | undefined {
  return board.modes.find((m) => m.id === modeId);
}

/** The button's sound in that mode, or undefined when silent or the mode is unknown. */
export function soundOf(board: Pick<HandBoard, 'modes'>, modeId: string, buttonId: string): ButtonSound | undefined {
  const mode = findMode(board, modeId);
  if (!mode || mode.map == null || !own(mode.map, buttonId)) return undefined;
  return mode.map[buttonId] ?? undefined;
}

/** Index of the last entry whose tick is at or before `tick`, −1 when none. */
function lastTickAtOrBefore(list: readonly { tick: number }[], tick: number): number {
  let lo = 0;
  let hi = list.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid].tick <= tick) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

/** The left-hand mode in force at a tick; the first left mode before any change. */
export function leftModeAt(
  doc: { instrument: Pick<Instrument, 'leftHand'>; score: Pick<Score, 'leftMode'> },
  tick: number,
): string {
  const changes = doc.score.leftMode;
  const i = lastTickAtOrBefore(changes, tick);
  if (i >= 0) return changes[i].mode;
  const first = doc.instrument.leftHand.modes[0];
  return first ? first.id : '';
}

/** Buttons, in board order, whose exact sound in that mode contains the pitch. */
export function buttonsSounding(board: Pick<HandBoard, 'buttons' | 'modes'>, modeId: string, pitch: number): Button[] {
  const mode = findMode(board, modeId);
  if (!mode || mode.map == null) return [];
  return board.buttons.filter((b) => {
    const s = own(mode.map, b.id) ? mode.map[b.id] : undefined;
    return s != null && s.match === 'exact' && Array.isArray(s.pitches) && s.pitches.includes(pitch);
  });
}

/** A finger number says something only when it differs from the customary one. */
export function fingerWorthShowing(sound: ButtonSound | null | undefined, finger: number | null | undefined): boolean {
  if (finger == null) return false;
  if (!sound) return true;
  const usual = own(customaryFingers, sound.role) ? customaryFingers[sound.role] : undefined;
  return usual === undefined || usual !== finger;
}

function dropRows(board: HandBoard, rows: Set<number>, used: Set<string>): HandBoard | undefined {
  if (rows.size === 0) return undefined;
  const dropped = board.buttons.filter((b) => rows.has(b.row));
  if (dropped.some((b) => used.has(b.id))) return undefined;
  return { ...board, buttons: board.buttons.filter((b) => !rows.has(b.row)) };
}

/**
 * The instrument as shown with duplicates off: treble auxiliary rows and the
 * highest bass row go away unless the piece presses one of their buttons.
 * Returns the same object when nothing is hidden.
 */
export function hideUnusedDuplicates(instrument: Instrument, events: readonly Pick<ScoreEvent, 'hand' | 'button'>[]): Instrument {
  const usedR = new Set<string>();
  const usedL = new Set<string>();
  for (const e of events) {
    if (e.hand === 'R') usedR.add(e.button);
    else if (e.hand === 'L') usedL.add(e.button);
  }
  const rightRows = new Set<number>();
  for (const m of instrument.rightHand.modes) for (const r of m.auxiliaryRows ?? []) rightRows.add(r);
  const leftRows = new Set<number>();
  const lb = instrument.leftHand.buttons;
  if (lb.length > 0) {
    const top = lb.reduce((m, b) => (b.row > m ? b.row : m), -Infinity);
    if (top > 1) leftRows.add(top);
  }
  const right = dropRows(instrument.rightHand, rightRows, usedR);
  const left = dropRows(instrument.leftHand, leftRows, usedL);
  if (!right && !left) return instrument;
  return { ...instrument, rightHand: right ?? instrument.rightHand, leftHand: left ?? instrument.leftHand };
}
