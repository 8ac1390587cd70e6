// What sounds: sampled voices once the samples are in, synthesised ones until
// then (or for good when they fail), the clicks, the nodes made ahead for
// both, and the means to cut them short.
import { Sampler, dropVoiceNodes, makeVoiceNodes, type VoiceHandle, type VoiceNodes } from './sampler';
import { SynthVoice } from './synth';
import { dropClickNodes, makeClickNodes, playClick, type ClickNodes } from './click';
import { NodeStock } from './stock';
import { GainPool } from './voice-gains';
import type { EngineClock } from './engine-clock';
import type { Hand } from '../package';

/** Clicks kept ready: a pass meets one or two beats; a count-in makes its own. */
const CLICK_STOCK = 4;
const CLICK_KEEP_MS = 200;

/** What is alive at a moment: voices and clicks that may sound, voice node pairs made ahead, and gains made. */
export interface LiveCounts {
  voices: number;
  clicks: number;
  spareVoices: number;
  /** Every gain the sampled voices have had, those sounding, made ahead and free alike. */
  voiceGains: number;
}

export class Voices {
  private sampler: Sampler | null = null;
  private readonly sounding = new Set<VoiceHandle>();
  private readonly clickStops = new Set<() => void>();
  /** The sampled voices' and the clicks' nodes, made ahead of the passes that start them. */
  private readonly stock: NodeStock<VoiceNodes>;
  private readonly clickStock: NodeStock<ClickNodes>;
  /** The sampled voices' gains, each used again once its voice has ended. */
  private readonly gains: GainPool;
  private sampledCount = 0;
  private synthCount = 0;
  private warned = false;

  constructor(
    private readonly ctx: BaseAudioContext,
    /** Where voices go: through the loudness curve's gain. */
    private readonly voiceOut: AudioNode,
    /** Where clicks go: past the curve. */
    private readonly clickOut: AudioNode,
    private readonly clock: EngineClock,
  ) {
    this.gains = new GainPool(ctx, voiceOut);
    this.stock = new NodeStock(() => makeVoiceNodes(this.ctx, this.voiceOut, this.gains), dropVoiceNodes, clock);
    this.clickStock = new NodeStock(() => makeClickNodes(this.ctx, this.clickOut), dropClickNodes, clock);
    this.clickStock.keep(CLICK_STOCK);
  }

  /** From now on voices are sampled. */
  useSamples(sampler: Sampler): void {
    this.sampler = sampler;
  }

  get sampling(): boolean {
    return this.sampler !== null;
  }

  get sampled(): number {
    return this.sampledCount;
  }

  get synthesised(): number {
    return this.synthCount;
  }

  live(): LiveCounts {
    return { voices: this.sounding.size, clicks: this.clickStops.size, spareVoices: this.stock.size, voiceGains: this.gains.made };
  }

  /** How many sampled voices' nodes to keep made ahead. */
  keep(count: number): void {
    this.stock.keep(count);
  }

  /** Tops the stocks up on a task of their own. */
  refill(): void {
    this.stock.refill();
    this.clickStock.refill();
  }

  /** Drops every spare node; none are made from now on. */
  clear(): void {
    this.stock.clear();
    this.clickStock.clear();
    this.gains.clear();
  }

  // Made once: a pass that starts many voices makes no function of its own.
  private readonly forget = (voice: VoiceHandle) => this.sounding.delete(voice);

  start(hand: Hand, note: number, start: number, end: number, detune: number, level: number): void {
    try {
      if (this.sampler) {
        this.sounding.add(this.sampler.play(this.stock.take(), hand, note, start, end, this.forget, detune, level));
        this.sampledCount++;
      } else {
        this.sounding.add(SynthVoice(this.ctx, this.voiceOut, hand, note, start, end, this.forget, { detune, level }));
        this.synthCount++;
      }
    } catch (error) {
      this.failed('a voice', error);
    }
  }

  click(time: number, accent: boolean): void {
    try {
      const stop = playClick(this.ctx, this.clickOut, time, accent, this.clickStock.take());
      this.clickStops.add(stop);
      const wait = Math.max(0, time - this.ctx.currentTime) * 1000 + CLICK_KEEP_MS;
      this.clock.setTimeout(() => this.clickStops.delete(stop), wait);
    } catch (error) {
      this.failed('a click', error);
    }
  }

  /** Cuts short the voices of one hand, or every voice and click. */
  silence(hand?: Hand): void {
    const now = this.ctx.currentTime;
    if (!hand) {
      for (const stop of this.clickStops) stop();
      this.clickStops.clear();
    }
    for (const voice of [...this.sounding]) {
      if (hand && voice.hand !== hand) continue;
      try {
        voice.stop(now);
      } catch {
        // a voice already stopped has nothing left to cut
      }
      this.sounding.delete(voice);
    }
  }

  /**
   * A closed context makes no nodes, and nothing is lost by that; anything
   * else leaves one voice or click silent, and is told once, not on every pass.
   */
  private failed(what: string, error: unknown): void {
    if ((this.ctx.state as AudioContextState) === 'closed' || this.warned) return;
    this.warned = true;
    console.warn(`Brevino: ${what} could not sound, and stays silent`, error);
  }
}
