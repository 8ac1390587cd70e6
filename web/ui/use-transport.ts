// The App's side of playing: the one engine, play and pause with the countdown
// and the count-in, seeking, bar steps, tempo, and the position the page shows.

import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { MutableRefObject } from 'react';
import type { Hand } from '../package';
import type { PlaybackPlan } from '../plan';
import { barBackTarget, barForwardTarget } from '../plan';
import { PlaybackEngine, WAKE_LIMIT_MS } from '../audio';
import type { EngineCountIn, EnginePress, EngineBeat, EngineReed, LoopRange as EngineLoop } from '../audio';
import type { CurvePoint, EngineReport, EngineTapPoint } from '../audio';
import type { Settings } from './settings';
import { onWindowFullscreen, setAppFullscreen } from '../platform';
import { countdownFrom, isCurrent, runImmersive, stepRun, stoppedRun } from './transport-state';
import type { RunEffect, RunEvent, TransportRun } from './transport-state';
import { Reports } from './reports';

/** What the page needs of the playback engine. */
export interface TransportEngine {
  load(presses: readonly EnginePress[], curve: readonly CurvePoint[], duration: number, beats?: readonly EngineBeat[] | null): void;
  /** Resolves false when the engine could not start its audio. */
  play(countIn?: EngineCountIn | null): Promise<boolean | void>;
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
  /** Resumes the context; answers whether it runs, waiting at most `limitMs` (the engine's own bound by default). */
  wake(limitMs?: number): Promise<boolean>;
  close(): Promise<void>;
  readonly ready: Promise<unknown>;
  audioStream(): MediaStream;
  /** Where a recorder takes the sound sample by sample, when the engine offers it. */
  audioTap?(): EngineTapPoint;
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
export interface BarLoop {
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
/**
 * A press's whole budget. Every step of a start (the engine's start path, in the
 * engine's module comment) waits at most what is left of it, so a start ends by itself
 * within it; the timer at the limit only ends one whose promises never settle.
 */
export const startLimitMs = 8000;
/**
 * How long a press waits for a context to run, the page's first one still starting or a
 * new engine's; more than the engine's own wake, which is for a context already running
 * once. On a loaded two-processor machine the first ran within 0.9 s; one not running
 * after this wait is replaced, and the new engine's context gets what is left of the budget.
 */
export const contextWakeMs = Math.max(WAKE_LIMIT_MS, 3000);

/** Minutes, a colon and two-digit seconds of the whole seconds; negative reads 0:00. */
export function formatTime(seconds: number): string {
  const s = Number.isFinite(seconds) && seconds > 0 ? Math.floor(seconds) : 0;
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

/** The engine's loop for a complete bar loop: first bar's start to the start of the bar after the last. */
export function engineLoop(plan: Pick<PlaybackPlan, 'barTime' | 'duration'>, loop: BarLoop | null): EngineLoop | null {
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
  /** The last start ran out of time; shown until a start plays. */
  audioFailed: boolean;
  /** The position and left mode shown, reported from the stage's frames. */
  reports: Reports;
  loopRange: BarLoop | null;
  setLoopRange(loop: BarLoop | null): void;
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

/** What the async steps read: the latest values, not those of the render that began them. */
interface Latest {
  plan: PlaybackPlan | null;
  settings: Settings;
  rate: number;
  loopRange: BarLoop | null;
  createEngine: EngineFactory;
  now: () => number;
}

type LatestRef = MutableRefObject<Latest>;

/** The run of play and pause; each step reads and writes the latest state, as presses may come faster than renders. */
function useRun() {
  const runRef = useRef<TransportRun>(stoppedRun);
  const [run, setRun] = useState<TransportRun>(stoppedRun);
  const step = useCallback((event: RunEvent): RunEffect[] => {
    const { state, effects } = stepRun(runRef.current, event);
    if (state !== runRef.current) {
      runRef.current = state;
      setRun(state);
    }
    return effects;
  }, []);
  return { run, runRef, step };
}

/** The one engine: made at mount, following the mute and metronome settings, rebuilt when it cannot wake. */
function useEngine(latest: LatestRef, ended: () => void, { silent, metronome }: Pick<Settings, 'silent' | 'metronome'>) {
  const [engine, setEngine] = useState<TransportEngine | null>(null);
  const engineRef = useRef<TransportEngine | null>(null);
  const deviceChanged = useRef(false);

  const install = useCallback((e: TransportEngine): TransportEngine => {
    e.onEnded = ended;
    engineRef.current = e;
    setEngine(e);
    return e;
  }, [ended]);

  const getEngine = useCallback(
    (): TransportEngine => engineRef.current ?? install(latest.current.createEngine()),
    [latest, install],
  );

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
      const e = engineRef.current;
      engineRef.current = null;
      if (e) void e.close().catch((error: unknown) => console.warn('the engine did not close', error));
    };
  }, [getEngine]);

  useEffect(() => {
    const e = getEngine();
    e.setMuted('R', silent.R);
    e.setMuted('L', silent.L);
  }, [getEngine, engine, silent]);

  useEffect(() => {
    getEngine().metronome = metronome;
  }, [getEngine, engine, metronome]);

  // A context that cannot wake, or a changed output device, needs a new engine at the same place.
  // Also tells whether the engine's context runs. Every wait takes at most what is left
  // until the deadline; a start gone stale meanwhile replaces nothing, since a newer
  // start may be playing on the engine it has.
  const acquire = useCallback(async (deadline = Infinity, stale: () => boolean = () => false): Promise<{ engine: TransportEngine; running: boolean }> => {
    const left = () => Math.max(0, Math.min(contextWakeMs, deadline - latest.current.now()));
    const old = getEngine();
    // A wake that fails is a context that cannot wake: the answer is a new engine, not a message.
    if (!deviceChanged.current && (await old.wake(left()).catch(() => false))) return { engine: old, running: true };
    if (stale()) return { engine: old, running: false };
    deviceChanged.current = false;
    const at = old.position();
    void old.close().catch((error: unknown) => console.warn('the old engine did not close', error));
    const { plan: p, settings: s, rate: r, loopRange: loop, createEngine: make } = latest.current;
    const e = install(make());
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
    return { engine: e, running: !stale() && (await e.wake(left()).catch(() => false)) };
  }, [latest, getEngine, install]);

  const acquireEngine = useCallback(async (): Promise<TransportEngine> => (await acquire()).engine, [acquire]);

  return { engine, engineRef, getEngine, acquire, acquireEngine };
}

/** The position and left mode the page shows, at most `reportsPerSecond` times a second. */
function useReports(latest: LatestRef) {
  const [reports] = useState(() => new Reports());
  const lastReport = useRef(-Infinity);
  const reportFrame = useCallback((pos: number, mode: string) => {
    const t = latest.current.now();
    if (t - lastReport.current < 1000 / reportsPerSecond) return;
    lastReport.current = t;
    reports.set(pos, mode);
  }, [latest, reports]);
  const setPosition = useCallback((pos: number) => reports.set(pos), [reports]);
  return { reports, setPosition, reportFrame };
}

/**
 * Full screen follows immersive play. Leaving it from outside while immersive play runs
 * (the browser's Escape; in the shell, the window manager taking the window out of full
 * screen) stops it, so the page leaves its immersed layout with the window.
 */
function useImmersiveScreen(active: boolean, leave: () => void) {
  // Once with false at mount, then at every change.
  useEffect(() => {
    void setAppFullscreen(active);
  }, [active]);

  const latest = useRef({ active, leave });
  latest.current = { active, leave };
  useEffect(() => {
    const left = () => {
      if (latest.current.active) latest.current.leave();
    };
    const onDocument = () => {
      if (!document.fullscreenElement) left();
    };
    document.addEventListener('fullscreenchange', onDocument);
    const stopWindow = onWindowFullscreen((on) => {
      if (!on) left();
    });
    return () => {
      document.removeEventListener('fullscreenchange', onDocument);
      stopWindow();
    };
  }, []);
}

export function useTransport({ plan, settings, createEngine = defaultEngineFactory, now = () => performance.now() }: TransportInputs): Transport {
  const [rate, setRateState] = useState(1);
  const [loopRange, setLoopRange] = useState<BarLoop | null>(null);
  const latest = useRef<Latest>({ plan, settings, rate, loopRange, createEngine, now });
  latest.current = { plan, settings, rate, loopRange, createEngine, now };

  const { run, runRef, step } = useRun();
  const ended = useCallback(() => void step({ kind: 'ended' }), [step]);
  const { engine, engineRef, getEngine, acquire, acquireEngine } = useEngine(latest, ended, settings);
  const { reports, setPosition, reportFrame } = useReports(latest);
  const countdownTimer = useRef<ReturnType<typeof setInterval> | null>(null);

  // The effects of a start finishing are applied as any others; perform is defined below and needs start.
  const performLater = useRef<(effects: RunEffect[]) => void>(() => {});

  // The start that last asked an engine to play: only that one may undo the play.
  const playOwner = useRef<number | null>(null);

  const start = useCallback(async (gen: number) => {
    const limit = setTimeout(() => performLater.current(step({ kind: 'startTimedOut', generation: gen })), startLimitMs);
    const stale = () => !isCurrent(runRef.current, gen);
    try {
      const { engine: e, running } = await acquire(latest.current.now() + startLimitMs, stale);
      if (stale()) return;
      const { plan: p, settings: s } = latest.current;
      // A context that is not running is not asked to play: it would only wait again.
      if (running) playOwner.current = gen;
      const played = running && (await e.play(s.countIn && p ? p.countIn(e.position()) : null)) !== false;
      // Stopped, or given another song, while the engine was starting: undo this start's
      // own play, never one that a newer start made on the same engine since.
      if (stale() || e !== engineRef.current) {
        if (playOwner.current === gen) e.pause();
        return;
      }
      if (!played) console.warn('the audio did not start; playback stays paused until the next press');
      performLater.current(step({ kind: 'started', generation: gen, playing: e.isPlaying(), running: played }));
    } catch (error) {
      // The page stays stopped; no message text speaks of sound that cannot start.
      console.error('playback could not start', error);
    } finally {
      clearTimeout(limit);
      if (playOwner.current === gen) playOwner.current = null;
      step({ kind: 'startEnded', generation: gen });
    }
  }, [acquire, runRef, engineRef, step]);

  const stopTimer = () => {
    if (countdownTimer.current !== null) clearInterval(countdownTimer.current);
    countdownTimer.current = null;
  };

  const perform = useCallback(function apply(effects: RunEffect[]): void {
    for (const effect of effects) {
      switch (effect.kind) {
        case 'pause':
          getEngine().pause();
          break;
        case 'start':
          void start(effect.generation);
          break;
        case 'stopCountdown':
          stopTimer();
          break;
        case 'startCountdown':
          stopTimer();
          countdownTimer.current = setInterval(() => apply(step({ kind: 'tick' })), countdownTickMs);
      }
    }
  }, [getEngine, start, step]);
  performLater.current = perform;

  // Going away stops like anything else that stops: the countdown ends and a start under way turns stale.
  useEffect(() => () => perform(step({ kind: 'stop' })), [perform, step]);

  // A new plan: the engine takes it, stopped at 0 without a loop. No plan (none could be
  // built for the piece shown): the engine stops and lets the last piece go. Taken before
  // the piece is painted, so that a press on the new footer is never overtaken by this stop.
  useLayoutEffect(() => {
    const e = getEngine();
    perform(step({ kind: 'stop' }));
    if (!plan) {
      e.load([], [], 0, []);
      return;
    }
    e.load(plan.presses, plan.curve, plan.duration, plan.beats);
    setPosition(0);
    setLoopRange(null);
    e.setReeds('R', null);
    e.setReeds('L', null);
  }, [plan, getEngine, perform, step, setPosition]);

  const togglePlay = useCallback(() => {
    const { plan: p, settings: s } = latest.current;
    const event: RunEvent = {
      kind: 'toggle', enginePlaying: getEngine().isPlaying(), hasPlan: !!p, countdownFrom: countdownFrom(s.immersive, s.immersiveDelay),
    };
    perform(step(event));
  }, [getEngine, perform, step]);

  const seekTo = useCallback((seconds: number) => {
    getEngine().seek(seconds);
    setPosition(seconds);
  }, [getEngine, setPosition]);

  const barStep = useCallback((target: typeof barBackTarget) => {
    const p = latest.current.plan;
    if (p) seekTo(target(p, getEngine().position()));
  }, [getEngine, seekTo]);
  const barBack = useCallback(() => barStep(barBackTarget), [barStep]);
  const barForward = useCallback(() => barStep(barForwardTarget), [barStep]);
  const toStart = useCallback(() => seekTo(0), [seekTo]);

  const setRate = useCallback((factor: number) => {
    const f = clampRate(factor);
    setRateState(f);
    getEngine().setRate(f);
  }, [getEngine]);

  const immersiveActive = runImmersive(settings.immersive, run);
  const leaveScreen = useCallback(() => perform(step({ kind: 'leftFullScreen' })), [perform, step]);
  useImmersiveScreen(immersiveActive, leaveScreen);

  const { playing, countdown, audioFailed } = run;
  return useMemo(
    () => ({
      engine, playing, rate, countdown, audioFailed, reports, loopRange, setLoopRange, immersiveActive,
      acquireEngine, togglePlay, seekTo, barBack, barForward, toStart, setRate, reportFrame,
    }),
    [engine, playing, rate, countdown, audioFailed, reports, loopRange, immersiveActive, acquireEngine, togglePlay, seekTo, barBack, barForward, toStart, setRate, reportFrame],
  );
}
