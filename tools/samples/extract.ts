// Extracts the accordion samples from a General MIDI SoundFont into
// web/assets/samples/accordion-<root>.flac. Run once by hand:
//   npx tsx tools/samples/extract.ts [sf2 file] [folder with the bank's README and copyright]
// Needs the `flac` encoder; the web build itself never does.
import { readFileSync, writeFileSync, mkdirSync, mkdtempSync, rmSync, copyFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { tmpdir } from 'node:os';
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

export interface SampleHeader {
  name: string;
  start: number;
  end: number;
  startLoop: number;
  endLoop: number;
  sampleRate: number;
  originalPitch: number;
  pitchCorrection: number;
  sampleLink: number;
  sampleType: number;
}

export interface Zone {
  low: number;
  high: number;
  root: number;
  sample: SampleHeader;
  /** Frames into the sample, after the zone's address offsets. */
  start: number;
  end: number;
  loopStart: number;
  loopEnd: number;
}

interface Gen { oper: number; amount: number; lo: number; hi: number }
interface Bag { gen: number }

const GEN_START = 0, GEN_END = 1, GEN_LOOP_START = 2, GEN_LOOP_END = 3;
const GEN_START_COARSE = 4, GEN_END_COARSE = 12, GEN_LOOP_START_COARSE = 45, GEN_LOOP_END_COARSE = 50;
const GEN_INSTRUMENT = 41, GEN_KEY_RANGE = 43, GEN_SAMPLE_ID = 53, GEN_ROOT_KEY = 58;
const TYPE_RIGHT = 2;

function text(buf: Buffer, at: number, len: number): string {
  const raw = buf.subarray(at, at + len);
  const nul = raw.indexOf(0);
  return raw.subarray(0, nul < 0 ? len : nul).toString('latin1');
}

/** Walks the sub-chunks of a RIFF LIST body. */
function chunks(buf: Buffer, from: number, to: number): Map<string, { at: number; size: number }> {
  const out = new Map<string, { at: number; size: number }>();
  let p = from;
  while (p + 8 <= to) {
    const id = buf.toString('latin1', p, p + 4);
    const size = buf.readUInt32LE(p + 4);
    if (p + 8 + size > to) throw new Error(`chunk ${id} runs past its parent`);
    if (id === 'LIST') {
      out.set(buf.toString('latin1', p + 8, p + 12), { at: p + 12, size: size - 4 });
    } else {
      out.set(id, { at: p + 8, size });
    }
    p += 8 + size + (size & 1);
  }
  return out;
}

export class SoundFont {
  readonly phdr: { name: string; preset: number; bank: number; bag: number }[] = [];
  readonly pbag: Bag[] = [];
  readonly pgen: Gen[] = [];
  readonly inst: { name: string; bag: number }[] = [];
  readonly ibag: Bag[] = [];
  readonly igen: Gen[] = [];
  readonly shdr: SampleHeader[] = [];
  /** Offset of the 16-bit sample data in the file. */
  readonly smplAt: number;
  readonly smplFrames: number;

  constructor(readonly buf: Buffer) {
    if (buf.toString('latin1', 0, 4) !== 'RIFF' || buf.toString('latin1', 8, 12) !== 'sfbk') {
      throw new Error('not a SoundFont 2 file');
    }
    const top = chunks(buf, 12, Math.min(buf.length, 8 + buf.readUInt32LE(4)));
    const sdta = top.get('sdta');
    const pdta = top.get('pdta');
    if (!sdta || !pdta) throw new Error('SoundFont lacks sdta or pdta');
    const smpl = chunks(buf, sdta.at, sdta.at + sdta.size).get('smpl');
    if (!smpl) throw new Error('SoundFont lacks sample data');
    this.smplAt = smpl.at;
    this.smplFrames = smpl.size / 2;
    const p = chunks(buf, pdta.at, pdta.at + pdta.size);
    const records = (id: string, size: number, read: (at: number) => void) => {
      const c = p.get(id);
      if (!c || c.size % size !== 0) throw new Error(`bad ${id} chunk`);
      for (let at = c.at; at < c.at + c.size; at += size) read(at);
    };
    const gen = (list: Gen[]) => (at: number) =>
      list.push({ oper: buf.readUInt16LE(at), amount: buf.readInt16LE(at + 2), lo: buf[at + 2], hi: buf[at + 3] });
    records('phdr', 38, (at) =>
      this.phdr.push({ name: text(buf, at, 20), preset: buf.readUInt16LE(at + 20), bank: buf.readUInt16LE(at + 22), bag: buf.readUInt16LE(at + 24) }));
    records('pbag', 4, (at) => this.pbag.push({ gen: buf.readUInt16LE(at) }));
    records('pgen', 4, gen(this.pgen));
    records('inst', 22, (at) => this.inst.push({ name: text(buf, at, 20), bag: buf.readUInt16LE(at + 20) }));
    records('ibag', 4, (at) => this.ibag.push({ gen: buf.readUInt16LE(at) }));
    records('igen', 4, gen(this.igen));
    records('shdr', 46, (at) =>
      this.shdr.push({
        name: text(buf, at, 20),
        start: buf.readUInt32LE(at + 20),
        end: buf.readUInt32LE(at + 24),
        startLoop: buf.readUInt32LE(at + 28),
        endLoop: buf.readUInt32LE(at + 32),
        sampleRate: buf.readUInt32LE(at + 36),
        originalPitch: buf[at + 40],
        pitchCorrection: buf.readInt8(at + 41),
        sampleLink: buf.readUInt16LE(at + 42),
        sampleType: buf.readUInt16LE(at + 44),
      }));
  }

  /** Generator lists of the zones of record i (the last record is a terminal). */
  private zones(records: { bag: number }[], i: number, bags: Bag[], gens: Gen[]): Gen[][] {
    const out: Gen[][] = [];
    for (let b = records[i].bag; b < records[i + 1].bag; b++) out.push(gens.slice(bags[b].gen, bags[b + 1].gen));
    return out;
  }

  /** The sample zones of a preset, left channel (or mono) only, in the instruments' order. */
  presetZones(bank: number, program: number): Zone[] {
    const pi = this.phdr.findIndex((h, i) => i < this.phdr.length - 1 && h.bank === bank && h.preset === program);
    if (pi < 0) throw new Error(`no preset ${bank}:${program}`);
    const out: Zone[] = [];
    for (const pz of this.zones(this.phdr, pi, this.pbag, this.pgen)) {
      const ig = pz.find((g) => g.oper === GEN_INSTRUMENT);
      if (!ig) continue; // global preset zone
      const ii = ig.amount & 0xffff;
      let global: Gen[] = [];
      for (const iz of this.zones(this.inst, ii, this.ibag, this.igen)) {
        const sg = iz.find((g) => g.oper === GEN_SAMPLE_ID);
        if (!sg) { global = iz; continue; }
        const sample = this.shdr[sg.amount & 0xffff];
        if (sample.sampleType & TYPE_RIGHT) continue;
        const all = [...global.filter((g) => !iz.some((z) => z.oper === g.oper)), ...iz];
        const val = (oper: number) => all.find((g) => g.oper === oper)?.amount ?? 0;
        const range = all.find((g) => g.oper === GEN_KEY_RANGE);
        const rootGen = all.find((g) => g.oper === GEN_ROOT_KEY);
        out.push({
          low: range ? range.lo : 0,
          high: range ? range.hi : 127,
          root: rootGen && rootGen.amount >= 0 ? rootGen.amount : sample.originalPitch,
          sample,
          start: sample.start + val(GEN_START) + 32768 * val(GEN_START_COARSE),
          end: sample.end + val(GEN_END) + 32768 * val(GEN_END_COARSE),
          loopStart: sample.startLoop + val(GEN_LOOP_START) + 32768 * val(GEN_LOOP_START_COARSE),
          loopEnd: sample.endLoop + val(GEN_LOOP_END) + 32768 * val(GEN_LOOP_END_COARSE),
        });
      }
    }
    return out;
  }

  /** The zone's 16-bit frames, as stored. */
  frames(zone: Zone): Buffer {
    if (zone.start < 0 || zone.end > this.smplFrames || zone.end <= zone.start) throw new Error(`zone ${zone.sample.name} out of range`);
    return this.buf.subarray(this.smplAt + zone.start * 2, this.smplAt + zone.end * 2);
  }
}

function main(): void {
  const sf2 = process.argv[2] ?? '/usr/share/sounds/sf2/FluidR3_GM.sf2';
  const docs = process.argv[3] ?? '/usr/share/doc/fluid-soundfont-gm';
  const here = dirname(fileURLToPath(import.meta.url));
  const outDir = join(here, '../../web/assets/samples');
  const font = new SoundFont(readFileSync(sf2));
  const zones = font.presetZones(0, 21);
  mkdirSync(outDir, { recursive: true });
  const tmp = mkdtempSync(join(tmpdir(), 'samples-'));
  try {
    for (const z of zones) {
      const raw = join(tmp, `${z.root}.raw`);
      writeFileSync(raw, font.frames(z));
      const out = join(outDir, `accordion-${z.root}.flac`);
      execFileSync('flac', ['--best', '--silent', '--force', '--force-raw-format', '--endian=little', '--sign=signed',
        '--channels=1', '--bps=16', `--sample-rate=${z.sample.sampleRate}`, '-o', out, raw]);
      const rate = z.sample.sampleRate;
      console.log(`${z.root}\t${z.low}-${z.high}\t${z.sample.name}\trate ${rate}\t` +
        `${((z.end - z.start) / rate).toFixed(5)} s\tloop ${((z.loopStart - z.start) / rate).toFixed(5)}` +
        ` .. ${((z.loopEnd - z.start) / rate).toFixed(5)} s\ttune ${z.sample.pitchCorrection}`);
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
  // The bank's own texts travel with its samples for the credits.
  copyFileSync(join(docs, 'README'), join(outDir, 'FluidR3-README.txt'));
  copyFileSync(join(docs, 'copyright'), join(outDir, 'FluidR3-LICENSE.txt'));
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
