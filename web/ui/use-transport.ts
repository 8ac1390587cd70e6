// The App's side of playing: the one engine, play and pause with the countdown
// and the count-in, seeking, bar steps, tempo, and the position the page shows.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { Hand } from '../package';
import type { PlaybackPlan } from '../plan';
import { barBackTarget, barForwardTarget } from '../plan';
import { PlaybackEngine } from '../audio';
import type { EngineCountIn, EnginePress, EngineBeat, EngineReed, LoopRange as EngineLoop } from '../audio';
import type { CurvePoint, EngineReport } from '../audio';
import type { Settings } from './settings';
import { setAppFullscreen } from './platform';

/** What the page needs of the playback engine. */
export interface TransportEngine {
  load(presses: readonly EnginePress[], curve: readonly CurvePoint[], duration: number, beats?: readonly EngineBeat[] | null): void;
  play(countIn?: EngineCountIn | null): Promise<void>;
  pause(): void;
  seek(seconds: number): void;
  setRate(factor: number): void;
  setLoop(range: EngineLoop | null | undefined): void;
  setMuted(hand: Hand, muted: boolean): void;
  setReeds(hand: Hand, reeds: readonly EngineReed[] | null | undefined): void;
  metronome: boolean;
  onEnded: (() => void) | null;
  isPlaying(): boolean;
  position(): number;
  wake(): Promise<boolean>;
  close(): Promise<void>;
  readonly ready: Promise<unknown>;
  audioStream(): MediaStream;
  /** What it has sounded with so far. */
  report?(): EngineReport;
}

export type EngineFactory = () => TransportEngine;

/** The engine's report as data attributes, so that what the page sounds with can be read off it. */
export function soundAttributes(engine: TransportEngine | null): Record<string, string> {
  const r = engine?.report?.();
  return r ? { 'data-samples': r.samples, 'data-sampled-voices': String(r.sampledVoices), 'data-synth-voices': String(r.synthVoices) } : {};
}

export const defaultEngineFactory: EngineFactory = () => new PlaybackEngine();

/** The A–B loop in bars: {from} while its end is awaited, {from, to} when complete. */
export interface LoopRange {
  from: number;
  to?: number;
}

export const minRate = 0.25;
export const maxRate = 2;
export const rateStep = 0.25;
/** The tempo slider's marks, in per cent. */
export const rateSteps: readonly number[] = [25, 50, 75, 100, 125, 150, 175, 200];
export const reportsPerSecond = 12;
export const countdownTickMs = 1000;

/** Minutes, a colon and two-digit seconds of the whole seconds; negative reads 0:00. */
export function formatTime(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The engine's loop for a complete bar loop: first bar's start to the start of the bar after the last. */
export function engineLoop(plan: Pick<PlaybackPlan, 'barTime' | 'duration'>, loop: LoopRange | null): EngineLoop | null {
  if (!loop || loop.to === undefined) return null;
  return { start: plan.barTime(loop.from), end: Math.min(plan.duration, plan.barTime(loop.to + 1)) };
}

export interface TransportInputs {
  plan: PlaybackPlan | null;
  settings: Settings;
  createEngine?: EngineFactory;
  /** Clock for the report limit; the page's monotonic clock by default. */
  now?: () => number;
}

export interface Transport {
  /** The engine the stage follows; none before the first render's effects. */
  engine: TransportEngine | null;
  playing: boolean;
  rate: number;
  countdown: number | null;
  position: number;
  leftModeId: string;
  loopRange: LoopRange | null;
  setLoopRange(loop: LoopRange | null): void;
  immersiveActive: boolean;
  acquireEngine(): Promise<TransportEngine>;
  togglePlay(): void;
  seekTo(seconds: number): void;
  barBack(): void;
  barForward(): void;
  toStart(): void;
  setRate(factor: number): void;
  reportFrame(position: number, leftModeId: string): void;
}

const clampRate = (f: number): number => {
  if (!Number.isFinite(f)) return 1;
  return Math.min(maxRate, Math.max(minRate, Math.round(f / rateStep) * rateStep));
};

export function useTransport({ plan, settings, createEngine = defaultEngineFactory, now = () => performance.now() }: TransportInputs): Transport {
  const [engine, setEngine] = useState<TransportEngine | null>(null);
  const [playing, setPlaying] = useState(false);
  const [rate, setRateState] = useState(1);
  const [countdown, setCountdown] = useState<number | null>(null);
  const [position, setPosition] = useState(0);
  const [leftModeId, setLeftModeId] = useState('');
  const [loopRange, setLoopRange] = useState<LoopRange | null>(null);
  // A start is under way: full screen holds from the countdown's end until the music plays.
  const [startPending, setStartPending] = useState(false);

  const engineRef = useRef<TransportEngine | null>(null);
  const deviceChanged = useRef(false);
  const countdownTimer = useRef<ReturnType<typeof setInterval> | null>(null);
  const lastReport = useRef(-Infinity);
  // The start under way (engine woken, rebuilt or started), if any; a second press is ignored meanwhile.
  const starting = useRef<number | null>(null);
  // Bumped by whatever stops playing, so that a start finishing later knows it is stale.
  const generation = useRef(0);

  // The async steps read the latest values, not those of the render that began them.
  const latest = useRef({ plan, settings, rate, loopRange, createEngine, now });
  latest.current = { plan, settings, rate, loopRange, createEngine, now };

  const ended = useCallback(() => setPlaying(false), []);

  const getEngine = useCallback((): TransportEngine => {
    if (!engineRef.current) {
      const e = latest.current.createEngine();
      e.onEnded = ended;
      engineRef.current = e;
      setEngine(e);
    }
    return engineRef.current;
  }, [ended]);

  // Made at mount, so that the audio context and the samples are ready before a song is open.
  useEffect(() => {
    getEngine();
    const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
    const onDeviceChange = () => {
      deviceChanged.current = true;
    };
    media?.addEventListener?.('devicechange', onDeviceChange);
    return () => {
      media?.removeEventListener?.('devicechange', onDeviceChange);
      if (countdownTimer.current !== null) clearInterval(countdownTimer.current);
      countdownTimer.current = null;
      generation.current++;
      const e = engineRef.current;
      engineRef.current = null;
      if (e) void e.close().catch(() => undefined);
    };
  }, [getEngine]);

  useEffect(() => {
    const e = getEngine();
    e.setMuted('R', settings.silent.R);
    e.setMuted('L', settings.silent.L);
  }, [getEngine, engine, settings.silent]);

  useEffect(() => {
    getEngine().metronome = settings.metronome;
  }, [getEngine, engine, settings.metronome]);

  const stopCountdown = () => {
    if (countdownTimer.current !== null) clearInterval(countdownTimer.current);
    countdownTimer.current = null;
    setCountdown(null);
  };

  // A new plan: the engine takes it, stopped at 0 without a loop.
  useEffect(() => {
    if (!plan) return;
    const e = getEngine();
    generation.current++;
    stopCountdown();
    e.load(plan.presses, plan.curve, plan.duration, plan.beats);
    e.onEnded = ended;
    setPlaying(false);
    setPosition(0);
    setLoopRange(null);
    e.setReeds('R', null);
    e.setReeds('L', null);
  }, [plan, getEngine, ended]);

  const acquireEngine = useCallback(async (): Promise<TransportEngine> => {
    const old = getEngine();
    if (!deviceChanged.current && (await old.wake().catch(() => false))) return old;
    deviceChanged.current = false;
    const at = old.position();
    void old.close().catch(() => undefined);
    const { plan: p, settings: s, rate: r, loopRange: loop, createEngine: make } = latest.current;
    const e = make();
    engineRef.current = e;
    setEngine(e);
    e.onEnded = ended;
    e.metronome = s.metronome;
    e.setRate(r);
    e.setMuted('R', s.silent.R);
    e.setMuted('L', s.silent.L);
    if (p) {
      e.load(p.presses, p.curve, p.duration, p.beats);
      e.seek(at);
      const range = engineLoop(p, loop);
      if (range) e.setLoop(range);
    }
    await e.ready;
    return e;
  }, [getEngine, ended]);

  const start = useCallback(async (gen: number) => {
    starting.current = gen;
    setStartPending(true);
    try {
      const e = await acquireEngine();
      if (gen !== generation.current) return;
      const { plan: p, settings: s } = latest.current;
      await e.play(s.countIn && p ? p.countIn(e.position()) : null);
      // Stopped, or given another song, while the engine was starting.
      if (gen !== generation.current || e !== engineRef.current) {
        e.pause();
        return;
      }
      setPlaying(e.isPlaying());
    } catch {
      // No sound could be started; the page stays stopped.
    } finally {
      if (starting.current === gen) {
        starting.current = null;
        setStartPending(false);
      }
    }
  }, [acquireEngine]);

  const togglePlay = useCallback(() => {
    const e = getEngine();
    if (e.isPlaying() || countdownTimer.current !== null) {
      generation.current++;
      stopCountdown();
      e.pause();
      setPlaying(false);
      return;
    }
    if (starting.current !== null || !latest.current.plan) return;
    const gen = ++generation.current;
    const { immersive, immersiveDelay } = latest.current.settings;
    if (immersive && immersiveDelay > 0) {
      let left = Math.floor(immersiveDelay);
      setCountdown(left);
      countdownTimer.current = setInterval(() => {
        left -= 1;
        if (left > 0) {
          setCountdown(left);
          return;
        }
        stopCountdown();
        void start(gen);
      }, countdownTickMs);
      return;
    }
    void start(gen);
  }, [getEngine, start]);

  const seekTo = useCallback((seconds: number) => {
    getEngine().seek(seconds);
    setPosition(seconds);
  }, [getEngine]);

  const barBack = useCallback(() => {
    const p = latest.current.plan;
    if (p) seekTo(barBackTarget(p, getEngine().position()));
  }, [getEngine, seekTo]);

  const barForward = useCallback(() => {
    const p = latest.current.plan;
    if (p) seekTo(barForwardTarget(p, getEngine().position()));
  }, [getEngine, seekTo]);

  const toStart = useCallback(() => seekTo(0), [seekTo]);

  const setRate = useCallback((factor: number) => {
    const f = clampRate(factor);
    setRateState(f);
    getEngine().setRate(f);
  }, [getEngine]);

  const reportFrame = useCallback((pos: number, mode: string) => {
    const t = latest.current.now();
    if (t - lastReport.current < 1000 / reportsPerSecond) return;
    lastReport.current = t;
    setPosition(pos);
    setLeftModeId(mode);
  }, []);

  const immersiveActive = settings.immersive && (playing || countdown !== null || startPending);

  // Once with false at mount, then at every change.
  useEffect(() => {
    void setAppFullscreen(immersiveActive);
  }, [immersiveActive]);

  // Leaving the document's own full screen (a browser's Escape) stops immersive play.
  useEffect(() => {
    if (!immersiveActive || typeof document === 'undefined') return;
    const onChange = () => {
      if (!document.fullscreenElement && engineRef.current?.isPlaying()) togglePlay();
    };
    document.addEventListener('fullscreenchange', onChange);
    return () => document.removeEventListener('fullscreenchange', onChange);
  }, [immersiveActive, togglePlay]);

  // Video recording follows `playing`, `record` and `recordFormat`; the recorder plugs in here.
  useEffect(() => {}, [playing, settings.record, settings.recordFormat]);

  return useMemo(
    () => ({
      engine, playing, rate, countdown, position, leftModeId, loopRange, setLoopRange, immersiveActive,
      acquireEngine, togglePlay, seekTo, barBack, barForward, toStart, setRate, reportFrame,
    }),
    [engine, playing, rate, countdown, position, leftModeId, loopRange, immersiveActive, acquireEngine, togglePlay, seekTo, barBack, barForward, toStart, setRate, reportFrame],
  );
}
