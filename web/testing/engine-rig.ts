// A playback engine on a fake context and a fake page clock, and readers of
// what it has sounded: the voices and clicks the context recorded.
import { FakeBuffer, FakeClock, FakeContext, type FakeGain, type FakeOptions, type FakeSource } from './fake-audio';
import { FEED_LEAD, PlaybackEngine, Sampler, zones, type EnginePress, type SampleLoader } from '../audio';

/** The audio clock when a rig starts. */
export const T0 = 1;

/** The samples, loaded as silent buffers of their lengths. */
export const loaded = new Sampler(zones.map((z) => ({ ...z, buffer: new FakeBuffer(z.loopEnd + 0.003) as unknown as AudioBuffer })));

export interface RigOptions extends FakeOptions {
  loader?: SampleLoader;
  /** Wait for the samples before the test goes on (default true). */
  settle?: boolean;
}

export async function rig(options: RigOptions = {}) {
  const ctx = new FakeContext(options);
  const clock = new FakeClock();
  clock.nowMs = T0 * 1000;
  const engine = new PlaybackEngine(ctx.asAudio(), clock, options.loader ?? (async () => loaded));
  // The output has been awake and fed for the lead when a test begins, as after a first wake.
  ctx.currentTime = T0 - FEED_LEAD;
  if (ctx.state === 'running') await engine.wake();
  ctx.currentTime = T0;
  if (options.settle !== false) await engine.ready;
  /** Moves both clocks on by seconds, running every scheduler pass on the way. */
  const run = (seconds: number) => {
    clock.advance(seconds * 1000, (ms) => ctx.advanceTo(ms / 1000));
    ctx.advanceTo(clock.nowMs / 1000);
  };
  const runTo = (t: number) => run(Math.max(0, t - ctx.currentTime));
  return { ctx, clock, engine, run, runTo };
}

export interface Voice { note: number; start: number; stop: number; peak: number; src: FakeSource; gain: FakeGain }

/** Sampled voices as started so far: their note, span and peak gain. Nodes made ahead and not yet used are no voices. */
export function voices(ctx: FakeContext): Voice[] {
  return ctx.sources
    .filter((s) => s.kind === 'buffer' && s.startTime !== null)
    .map((src) => {
      const zone = loaded.zones.find((z) => z.buffer === (src.buffer as unknown))!;
      const gain = src.gainNode()!;
      return {
        note: Math.round((zone.root + 12 * Math.log2(src.playbackRate.value)) * 1000) / 1000,
        start: src.startTime!,
        stop: src.stopTime!,
        peak: gain.gain.valueAt(src.startTime! + 0.01),
        src,
        gain,
      };
    });
}

/** Clicks that will actually sound: their time and whether accented. */
export function clicks(ctx: FakeContext): [number, boolean][] {
  return ctx.sources
    .filter((s) => s.type === 'triangle' && s.span() !== null)
    .map((s) => [s.startTime!, s.frequency.value === 1760]);
}

/** Synthesised voices started so far: two sawtooths each. */
export function synthVoices(ctx: FakeContext): number {
  return ctx.sources.filter((s) => s.type === 'sawtooth').length / 2;
}

/** Lets a play started by seek, setRate or setLoop get past its wake. */
export const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

export const press = (start: number, end: number, pitches: number[] = [60], more: Partial<EnginePress> = {}): EnginePress => ({
  hand: 'R', pitches, start, end, ...more,
});
