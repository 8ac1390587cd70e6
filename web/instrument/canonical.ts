import type { Instrument } from '../format';
import { builtinIds, builtinInstruments, isBuiltinId, type BuiltinId } from './builtins';
import { buttonsSounding, findMode, soundOf } from './model';

/**
 * Compact JSON of what defines a layout: treble positions and maps, bass ids
 * and the bass maps, except maps of modes with auxiliary rows, which may differ.
 */
export function layoutFingerprint(instrument: Instrument): string {
  const r = instrument.rightHand;
  const l = instrument.leftHand;
  return JSON.stringify([
    r.buttons.map((b) => [b.id, b.x, b.y]),
    r.modes.map((m) => [m.id, m.map]),
    l.buttons.map((b) => b.id),
    l.modes.map((m) => [m.id, Object.prototype.hasOwnProperty.call(m, 'auxiliaryRows') ? null : m.map]),
  ]);
}

// The built-in layouts never change, so their fingerprints (immutable texts)
// are made once instead of rebuilding every instrument on each comparison.
const builtinPrints = new Map<BuiltinId, string>();
function builtinPrint(id: BuiltinId): string {
  let print = builtinPrints.get(id);
  if (print === undefined) {
    print = layoutFingerprint(builtinInstruments[id]());
    builtinPrints.set(id, print);
  }
  return print;
}

/** The built-in id whose layout equals the instrument's, if any. */
export function findBuiltinMatch(instrument: Instrument): BuiltinId | undefined {
  const print = layoutFingerprint(instrument);
  const same = (id: BuiltinId) => builtinPrint(id) === print;
  if (isBuiltinId(instrument.id) && same(instrument.id)) return instrument.id;
  return builtinIds.find(same);
}

export type RemapButton = (hand: string, modeId: string, buttonId: string) => string;

export interface CanonicalInstrument {
  instrument: Instrument;
  remapButton: RemapButton;
}

const keep: RemapButton = (_hand, _mode, buttonId) => buttonId;

/**
 * A layout equal to a built-in one is replaced by the built-in instrument, and
 * presses are moved to the built-in button that sounds the same note; any
 * other layout is kept with its family derived from its treble board.
 */
export function canonicalizeInstrument(instrument: Instrument): CanonicalInstrument {
  const id = findBuiltinMatch(instrument);
  if (id === undefined) {
    const family = instrument.rightHand.kind === 'piano' ? 'piano' : 'button';
    return { instrument: { ...instrument, family }, remapButton: keep };
  }
  const builtin = builtinInstruments[id]();
  const remapButton: RemapButton = (hand, modeId, buttonId) => {
    const theirs = hand === 'R' ? instrument.rightHand : hand === 'L' ? instrument.leftHand : undefined;
    const ours = hand === 'R' ? builtin.rightHand : hand === 'L' ? builtin.leftHand : undefined;
    if (!theirs || !ours) return buttonId;
    const sound = soundOf(theirs, modeId, buttonId);
    if (!sound || sound.match !== 'exact' || !Array.isArray(sound.pitches)) return buttonId;
    const pitch = sound.pitches[0];
    const same = soundOf(ours, modeId, buttonId);
    if (same && same.pitches[0] === pitch) return buttonId;
    const aux = findMode(ours, modeId)?.auxiliaryRows ?? [];
    const candidates = buttonsSounding(ours, modeId, pitch);
    const main = candidates.filter((b) => !aux.includes(b.row));
    const first = main[0] ?? candidates[0];
    return first ? first.id : buttonId;
  };
  return { instrument: builtin, remapButton };
}
