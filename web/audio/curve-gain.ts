// The loudness curve's gain, aimed afresh on every scheduler pass. WebKit keeps
// every automation event a parameter is given, so a pass that only added its
// own would pile up tens of thousands of them in an hour of playing; each aim
// clears the parameter's timeline and restarts the approach where it stands.

export class CurveGain {
  private from: number;
  private target: number;
  private since = 0;
  private constant = 0;

  constructor(private readonly param: AudioParam, initial: number) {
    this.from = initial;
    this.target = initial;
    param.value = initial;
  }

  /** The value the current approach gives at `time`. */
  valueAt(time: number): number {
    if (time <= this.since) return this.from;
    if (this.constant <= 0) return this.target;
    return this.target + (this.from - this.target) * Math.exp(-(time - this.since) / this.constant);
  }

  /** Approaches `target` from `now` on with time constant `constant`; the timeline holds two events. */
  aim(target: number, now: number, constant: number): void {
    const from = this.valueAt(now);
    this.param.cancelScheduledValues(0);
    this.param.setValueAtTime(from, now);
    this.param.setTargetAtTime(target, now, constant);
    this.from = from;
    this.target = target;
    this.since = now;
    this.constant = constant;
  }
}
