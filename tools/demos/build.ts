// Builds the three demo packages from the pieces in songs.ts, with the
// player's own instrument generators, so they carry exactly the built-in
// layouts. Run: npx tsx tools/demos/build.ts [--check]
import { readFileSync, writeFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { strToU8, zipSync, type Zippable } from 'fflate';
import {
  buttonsSounding,
  findMode,
  makeButtonAccordion,
  makePianoAccordion,
} from '../../web/instrument';
import type {
  HandBoard,
  Instrument,
  PackageManifest,
  Score,
  ScoreEvent,
  Variant,
} from '../../web/package';
import { ode, waltz, type Song } from './songs';

const ppq = 960;
/** Each note is released this many ticks early, so repeated notes strike again. */
const release = 60;
const lengths: Record<string, number> = { e: 480, q: 960, 'q.': 1440, h: 1920, 'h.': 2880 };
const roles: Record<string, string> = { B: 'bass', CB: 'counterbass', M: 'major', m: 'minor', '7': 'seventh', d: 'diminished' };
const letters: Record<string, number> = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };

function pitchOf(name: string): number {
  const m = /^([A-G])([#b]?)(-?\d)$/.exec(name);
  if (!m) throw new Error(`bad note ${name}`);
  return 12 * (Number(m[3]) + 1) + letters[m[1]] + (m[2] === '#' ? 1 : m[2] === 'b' ? -1 : 0);
}

function pitchClassOf(name: string): number {
  return ((pitchOf(`${name}4`) % 12) + 12) % 12;
}

/** The button of a note, on a main row before any auxiliary one. */
function buttonForPitch(board: HandBoard, mode: string, pitch: number): string {
  const aux = findMode(board, mode)?.auxiliaryRows ?? [];
  const all = buttonsSounding(board, mode, pitch);
  const b = all.find((x) => !aux.includes(x.row)) ?? all[0];
  if (!b) throw new Error(`no button sounds ${pitch} in mode ${mode}`);
  return b.id;
}

/**
 * The Stradella button of a role and root. Roots repeat at the ends of the
 * board, so the one nearest the C bass (where the hand rests) is taken.
 */
function buttonForRole(board: HandBoard, mode: string, role: string, root: number): { id: string; pitches: number[] } {
  const map = findMode(board, mode)!.map;
  const home = board.buttons.find((b) => map[b.id]?.role === 'bass' && map[b.id]?.root === 0)!.col!;
  let best: { id: string; pitches: number[]; distance: number } | undefined;
  for (const b of board.buttons) {
    const s = map[b.id];
    if (!s || s.role !== role || s.root !== root) continue;
    const distance = Math.abs(b.col! - home);
    if (!best || distance < best.distance) best = { id: b.id, pitches: [...s.pitches], distance };
  }
  if (!best) throw new Error(`no ${role} button on ${root} in mode ${mode}`);
  return { id: best.id, pitches: best.pitches };
}

interface Note {
  bar: number;
  tick: number;
  length: number;
  token: string[];
}

function parsePart(text: string, barTicks: number): Note[] {
  const notes: Note[] = [];
  text.trim().split('|').forEach((bar, i) => {
    let at = i * barTicks;
    for (const token of bar.trim().split(/\s+/)) {
      const parts = token.split('/');
      const length = lengths[parts[1]];
      if (length === undefined) throw new Error(`bad length in ${token}`);
      notes.push({ bar: i + 1, tick: at, length, token: parts });
      at += length;
    }
    if (at !== (i + 1) * barTicks) throw new Error(`bar ${i + 1} does not add up: ${bar.trim()}`);
  });
  return notes;
}

function buildScore(song: Song, instrument: Instrument): { score: Score; end: number; bars: number } {
  const [num, den] = song.timeSignature;
  const barTicks = (ppq * 4 * num) / den;
  const atBar = (bar: number) => (bar - 1) * barTicks;
  const piano = instrument.rightHand.kind === 'piano';
  const right = parsePart(song.right, barTicks);
  const left = parsePart(song.left, barTicks);
  const bars = Math.max(right[right.length - 1].bar, left[left.length - 1].bar);
  const freeFrom = song.freeBassFrom ?? Infinity;

  const written: Omit<ScoreEvent, 'id'>[] = [];
  for (const n of right) {
    const pitch = pitchOf(n.token[0]);
    written.push({
      hand: 'R',
      tick: n.tick,
      dur: n.length - release,
      button: buttonForPitch(instrument.rightHand, 'main', pitch),
      pitches: [pitch],
      finger: Number(n.token[piano ? 3 : 2]),
    });
  }
  for (const n of left) {
    const mode = n.bar >= freeFrom ? 'selective' : 'ready';
    const [what] = n.token;
    const chord = /^(B|CB|M|m|7|d)-([A-G][#b]?)$/.exec(what);
    let button: string;
    let pitches: number[];
    if (chord) {
      ({ id: button, pitches } = buttonForRole(instrument.leftHand, mode, roles[chord[1]], pitchClassOf(chord[2])));
    } else {
      const pitch = pitchOf(what);
      button = buttonForPitch(instrument.leftHand, mode, pitch);
      pitches = [pitch];
    }
    written.push({ hand: 'L', tick: n.tick, dur: n.length - release, button, pitches, finger: Number(n.token[2]) });
  }
  // Ids follow the order of writing; the list itself is in tick order.
  const events: ScoreEvent[] = written
    .map((e, i) => ({ id: i + 1, ...e }))
    .sort((a, b) => a.tick - b.tick);
  const end = Math.max(...events.map((e) => e.tick + e.dur));

  const score: Score = {
    ppq,
    tempo: song.tempo.map((t) => ({ tick: atBar(t.bar), bpm: t.bpm })),
    timeSignatures: [{ tick: 0, num, den }],
    expression: song.expression.map((x) => ({ tick: x.bar === 'end' ? end : atBar(x.bar), value: x.value, shape: x.shape })),
    leftMode: Number.isFinite(freeFrom) ? [{ tick: atBar(freeFrom), mode: 'selective' }] : [],
    registers: {
      right: song.registers.right.map((r) => ({ tick: atBar(r.bar), register: r.id })),
      left: song.registers.left.map((r) => ({ tick: atBar(r.bar), register: r.id })),
    },
    events,
  };
  return { score, end, bars };
}

function manifest(song: Song, lengthTicks: number): PackageManifest {
  return {
    format: 'brevpack',
    formatVersion: 1,
    createdWith: { app: 'Brevino Studio', version: '0.1.0' },
    meta: { title: song.title, composer: song.composer },
    lengthTicks,
    signature: null,
  };
}

// Local-time fields, so the stored DOS timestamp does not depend on the zone.
const stamp = new Date(2026, 0, 1, 0, 0, 0);

function archive(docs: [string, unknown][]): Uint8Array {
  const entries: Zippable = {};
  for (const [name, value] of docs) {
    const text = name === 'manifest.json' ? JSON.stringify(value, null, 2) : JSON.stringify(value);
    entries[name] = [strToU8(text), { level: 6, mtime: stamp }];
  }
  return zipSync(entries, { mtime: stamp });
}

export const demoNames = ['button-accordion-demo', 'piano-accordion-demo', 'ode-to-joy'] as const;

export function buildDemos(): Record<(typeof demoNames)[number], Uint8Array> {
  const waltzPackage = (instrument: Instrument) => {
    const { score, bars } = buildScore(waltz, instrument);
    const [num, den] = waltz.timeSignature;
    const length = (bars * ppq * 4 * num) / den; // the end of the last bar
    return archive([
      ['manifest.json', manifest(waltz, length)],
      ['instrument.json', instrument],
      ['score.json', score],
    ]);
  };

  const main = makeButtonAccordion('B');
  const { score, end } = buildScore(ode, main);
  const variants: Variant[] = [makeButtonAccordion('C'), makePianoAccordion()].map((instrument) => ({
    instrument,
    score: buildScore(ode, instrument).score,
  }));
  const odePackage = archive([
    ['manifest.json', manifest(ode, end)], // the end of the last note
    ['instrument.json', main],
    ['score.json', score],
    ['variants.json', variants],
  ]);

  return {
    'button-accordion-demo': waltzPackage(makeButtonAccordion('B')),
    'piano-accordion-demo': waltzPackage(makePianoAccordion()),
    'ode-to-joy': odePackage,
  };
}

export const demoDir = join(dirname(fileURLToPath(import.meta.url)), '../../web/assets/demo');

function main(check: boolean): number {
  const demos = buildDemos();
  let stale = 0;
  mkdirSync(demoDir, { recursive: true });
  for (const name of demoNames) {
    const path = join(demoDir, `${name}.brevpack`);
    if (check) {
      let old: Uint8Array | undefined;
      try {
        old = readFileSync(path);
      } catch {
        old = undefined; // a missing demo is out of date like a stale one, and reported below
      }
      if (!old || Buffer.compare(Buffer.from(old), Buffer.from(demos[name])) !== 0) {
        console.error(`${path} is out of date; run npx tsx tools/demos/build.ts`);
        stale++;
      }
    } else {
      writeFileSync(path, demos[name]);
      console.log(`${path}: ${demos[name].length} bytes`);
    }
  }
  return stale === 0 ? 0 : 1;
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  process.exit(main(process.argv.includes('--check')));
}
