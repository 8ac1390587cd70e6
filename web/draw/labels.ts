// What a button looks like and says: dark or light, and its label text.

import type { Button, ButtonSound } from '../format';
import { chordSymbol, noteName, noteNameWithOctave } from '../instrument';

/** What a button shows: nothing, its note or chord name, or the finger that presses it. */
export type LabelStyle = 'none' | 'note' | 'finger';

const blackClasses = new Set([1, 3, 6, 8, 10]);
const chordRoles = new Set(['major', 'minor', 'seventh', 'diminished']);

const pitchClass = (p: number): number => ((Math.round(p) % 12) + 12) % 12;

function rootOf(sound: ButtonSound): number {
  const r = sound.root;
  return typeof r === 'number' && Number.isFinite(r) ? Math.round(r) : 0;
}

function firstPitch(sound: ButtonSound): number | undefined {
  const p = Array.isArray(sound.pitches) ? sound.pitches[0] : undefined;
  return typeof p === 'number' && Number.isFinite(p) ? Math.round(p) : undefined;
}

/** Round buttons take the colour of the key their note would be on a piano. */
export function isDarkButton(button: Pick<Button, 'shape'>, sound: ButtonSound | null | undefined): boolean {
  if (button.shape === 'black') return true;
  if (button.shape === 'white') return false;
  if (!sound) return false;
  const pc = sound.match === 'exact' ? firstPitch(sound) : rootOf(sound);
  return pc !== undefined && blackClasses.has(pitchClass(pc));
}

// Sounds do not change once read, and the lit buttons and lane bars ask for
// the same labels every frame: the last label of each sound is kept.
const labels = new WeakMap<ButtonSound, { octaves: string | undefined; names: string | undefined; chords: string | undefined; text: string }>();

/** Text shown on a button: the note with octave, a bass name, or a chord symbol alone. */
export function buttonLabel(
  sound: ButtonSound | null | undefined,
  octaves: string | undefined,
  names: string | undefined,
  chords: string | undefined,
): string {
  if (!sound) return '';
  if (typeof sound !== 'object') return labelOf(sound, octaves, names, chords);
  const held = labels.get(sound);
  if (held && held.octaves === octaves && held.names === names && held.chords === chords) return held.text;
  const text = labelOf(sound, octaves, names, chords);
  labels.set(sound, { octaves, names, chords, text });
  return text;
}

function labelOf(sound: ButtonSound, octaves: string | undefined, names: string | undefined, chords: string | undefined): string {
  const system = names || 'letters';
  if (sound.match === 'exact') {
    const p = firstPitch(sound);
    return p === undefined ? '' : noteNameWithOctave(p, octaves === 'scientific' ? 'scientific' : 'ordinal', system);
  }
  const name = noteName(rootOf(sound), system);
  if (sound.role === 'counterbass') return name.toLowerCase();
  if (chordRoles.has(sound.role)) return chordSymbol(sound.role, chords || 'standard') ?? '';
  return name;
}
