// The sampled accordion voice: six looped recordings, each serving a range of
// notes, repitched by playback rate.

import type { Hand } from '../package';
import type { GainPool } from './voice-gains';

export interface SampleZone {
  url: string;
  low: number;
  high: number;
  root: number;
  loopStart: number;
  loopEnd: number;
  tune: number;
  buffer?: AudioBuffer;
}

/** What a started voice gives back, so that it can be cut short. */
export interface VoiceHandle {
  hand: Hand;
  stop(time: number): void;
}

export interface VoiceOptions {
  /** Cents. */
  detune?: number;
  /** Loudness factor. */
  level?: number;
  /** A sampled voice's nodes made ahead (see `makeVoiceNodes`); made on the spot when absent. */
  nodes?: VoiceNodes;
}

export type VoiceEnded = (handle: VoiceHandle) => void;

/**
 * A sampled voice's buffer source wired into its own gain, made before its
 * note is known. Once started it is the voice's own handle: a pass that
 * starts many voices makes no objects of its own, so the collector's pauses,
 * which fall where script allocates, land on the stock's tasks instead.
 */
export class VoiceNodes implements VoiceHandle {
  hand: Hand = 'R';
  /** What the source's end calls; set by the voice that takes the pair. */
  ended: VoiceEnded | null = null;

  /** With `gains`, the gain came from there and goes back once the source has ended. */
  constructor(readonly source: AudioBufferSourceNode, readonly gain: GainNode, private readonly gains?: GainPool) {}

  stop(t: number): void {
    fadeOut(this.gain.gain, t);
    stopQuietly(this.source, t + EARLY_STOP);
  }

  /** The source has ended: unhooks the pair (or hands its gain back) and tells whoever started it. */
  finish(): void {
    const ended = this.ended;
    if (this.gains) {
      this.ended = null;
      this.source.disconnect();
      this.gains.give(this.gain);
    } else {
      dropVoiceNodes(this);
    }
    ended?.(this);
  }
}

/**
 * Makes the two nodes of a sampled voice, connected into `destination` and
 * silent until started; the gain is one of `gains` when given (already wired
 * into their destination). In WebKit making a node, and the first automation
 * event of each parameter, cost several times all the rest of a voice, so a
 * pair made ahead leaves little for the scheduler pass that starts it.
 */
export function makeVoiceNodes(context: BaseAudioContext, destination: AudioNode, gains?: GainPool): VoiceNodes {
  const source = context.createBufferSource();
  source.loop = true;
  source.playbackRate.setValueAtTime(1, 0);
  let gain: GainNode;
  if (gains) {
    gain = gains.take();
  } else {
    gain = context.createGain();
    gain.gain.setValueAtTime(0, 0);
    gain.connect(destination);
  }
  const nodes = new VoiceNodes(source, gain, gains);
  source.onended = () => nodes.finish();
  source.connect(gain);
  return nodes;
}

/** Unhooks a pair that will not sound (or no longer does). */
export function dropVoiceNodes(nodes: VoiceNodes): void {
  nodes.ended = null;
  nodes.source.disconnect();
  nodes.gain.disconnect();
}

// Written out one by one so that the bundler sees each address and emits the
// file under its content-tagged name.
export const zones: readonly SampleZone[] = [
  { url: new URL('../assets/samples/accordion-60.flac', import.meta.url).href, low: 0, high: 60, root: 60, loopStart: 1.66118, loopEnd: 8.26472, tune: 0 },
  { url: new URL('../assets/samples/accordion-66.flac', import.meta.url).href, low: 61, high: 66, root: 66, loopStart: 1.98132, loopEnd: 6.39746, tune: 0 },
  { url: new URL('../assets/samples/accordion-72.flac', import.meta.url).href, low: 67, high: 72, root: 72, loopStart: 1.60408, loopEnd: 4.51664, tune: 0 },
  { url: new URL('../assets/samples/accordion-78.flac', import.meta.url).href, low: 73, high: 78, root: 78, loopStart: 1.07633, loopEnd: 3.26367, tune: 0 },
  { url: new URL('../assets/samples/accordion-84.flac', import.meta.url).href, low: 79, high: 84, root: 84, loopStart: 0.35796, loopEnd: 2.69569, tune: 0 },
  { url: new URL('../assets/samples/accordion-90.flac', import.meta.url).href, low: 85, high: 108, root: 90, loopStart: 0.15488, loopEnd: 1.1244, tune: 0 },
];

const PEAK = 0.6;
const ATTACK = 0.01;
const RELEASE = 0.12;

export const EARLY_FADE = 0.02;
/** A source stops this long after its envelope has fallen silent. */
export const STOP_AFTER = 0.01;
export const EARLY_STOP = 0.03;

/**
 * A voice's loudness: silent until `start`, up to `peak` over `attack`, held
 * until `end` (at least to the attack's top) and down to 0 over `release`.
 * Gives the time the voice has fallen silent.
 */
export function envelope(param: AudioParam, start: number, end: number, peak: number, attack: number,
  release: number): number {
  const held = Math.max(start + attack, end);
  param.setValueAtTime(0, start);
  param.linearRampToValueAtTime(peak, start + attack);
  param.setValueAtTime(peak, held);
  param.linearRampToValueAtTime(0, held + release);
  return held + release;
}

/** Cuts a voice's gain to 0 from t on; works where the hold call is missing. */
export function fadeOut(param: AudioParam, t: number): void {
  if (typeof param.cancelAndHoldAtTime === 'function') {
    param.cancelAndHoldAtTime(t);
  } else {
    const v = param.value;
    param.cancelScheduledValues(t);
    param.setValueAtTime(v, t);
  }
  param.linearRampToValueAtTime(0, t + EARLY_FADE);
}

export function stopQuietly(source: AudioScheduledSourceNode, t?: number): void {
  try {
    if (t === undefined) source.stop();
    else source.stop(t);
  } catch {
    // already stopped
  }
}

/** Whole notes looked up in a table: a dense pass asks for hundreds. */
const TABLED_NOTES = 128;

export class Sampler {
  private readonly byNote: SampleZone[];

  constructor(readonly zones: readonly SampleZone[]) {
    this.byNote = [];
    if (zones.length > 0) for (let n = 0; n < TABLED_NOTES; n++) this.byNote.push(this.search(n));
  }

  /** Fetches and decodes every zone's sample; any one failure fails the whole. */
  static async load(context: BaseAudioContext, zoneList: readonly SampleZone[] = zones): Promise<Sampler> {
    const loaded = await Promise.all(
      zoneList.map(async (zone) => {
        const response = await fetch(zone.url);
        if (!response.ok) throw new Error(`sample ${zone.url}: HTTP ${response.status}`);
        const buffer = await context.decodeAudioData(await response.arrayBuffer());
        return { ...zone, buffer };
      }),
    );
    return new Sampler(loaded);
  }

  zoneFor(note: number): SampleZone {
    return this.byNote[note] ?? this.search(note);
  }

  private search(note: number): SampleZone {
    const holding = this.zones.find((z) => z.low <= note && note <= z.high);
    if (holding) return holding;
    let best = this.zones[0];
    for (const z of this.zones) if (Math.abs(z.root - note) < Math.abs(best.root - note)) best = z;
    return best;
  }

  start(
    context: BaseAudioContext,
    destination: AudioNode,
    hand: Hand,
    note: number,
    startTime: number,
    endTime: number,
    ended: VoiceEnded,
    options: VoiceOptions = {},
  ): VoiceHandle {
    return this.play(options.nodes ?? makeVoiceNodes(context, destination), hand, note, startTime, endTime, ended,
      options.detune ?? 0, options.level ?? 1);
  }

  /** `start` on a pair made ahead, with the options spelled out: what the scheduler's pass calls. */
  play(nodes: VoiceNodes, hand: Hand, note: number, startTime: number, endTime: number, ended: VoiceEnded,
    detune: number, level: number): VoiceHandle {
    const zone = this.zoneFor(note);
    const { source, gain } = nodes;
    try {
      source.buffer = zone.buffer ?? null;
      source.loopStart = zone.loopStart;
      source.loopEnd = zone.loopEnd;
      // An event at time 0 fixes a value from the start; WebKit's value setter
      // costs many times more, and a pass may start hundreds of voices.
      source.playbackRate.setValueAtTime(2 ** ((note - zone.root) / 12 + (zone.tune + detune) / 1200), 0);
      const silent = envelope(gain.gain, startTime, endTime, PEAK * level, ATTACK, RELEASE);
      source.start(startTime);
      source.stop(silent + STOP_AFTER);
    } catch (error) {
      // an unplayable value: the pair would stay wired in, silent, for good
      dropVoiceNodes(nodes);
      throw error;
    }
    nodes.hand = hand;
    nodes.ended = ended;
    return nodes;
  }
}
