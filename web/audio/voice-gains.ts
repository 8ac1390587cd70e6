// The gains of sampled voices, each kept for a later voice once its own has
// ended. A buffer source plays once, but a gain can shape any number of notes;
// in WebKit every node made and let go holds memory until a full collection,
// which the few script objects of a node seldom bring on.

export class GainPool {
  private readonly free: GainNode[] = [];
  /** Gains made so far. */
  made = 0;

  /** Gains are made wired into `destination` and stay so while kept. */
  constructor(private readonly context: BaseAudioContext, private readonly destination: AudioNode) {}

  /** Gains free for the next voice. */
  get size(): number {
    return this.free.length;
  }

  /** A free gain with its timeline cleared, or a new one; silent until its voice is shaped. */
  take(): GainNode {
    const kept = this.free.pop();
    if (kept) {
      kept.gain.cancelScheduledValues(0);
      kept.gain.setValueAtTime(0, 0);
      return kept;
    }
    const gain = this.context.createGain();
    gain.gain.setValueAtTime(0, 0);
    gain.connect(this.destination);
    this.made++;
    return gain;
  }

  /** Takes back a gain whose voice has fallen silent for good. */
  give(gain: GainNode): void {
    this.free.push(gain);
  }

  /** Unhooks every free gain; those taken are unhooked by whoever holds them. */
  clear(): void {
    for (const gain of this.free) gain.disconnect();
    this.free.length = 0;
  }
}
