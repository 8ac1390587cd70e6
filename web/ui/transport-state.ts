// Play and pause as a pure state machine: the countdown before a full-screen
// start, the start under way while the audio wakes, and the generation that
// tells a start finishing late that something stopped playing meanwhile. Kept
// pure so that every road to stopping counts the same; the transport hook
// applies the effects.

export interface TransportRun {
  /** Bumped by whatever stops playing, so that a start finishing later knows it is stale. */
  generation: number;
  /** The generation of the start under way (engine woken, rebuilt or started); a press meanwhile is ignored. */
  starting: number | null;
  /** The seconds the countdown shows, while it runs. */
  countdown: number | null;
  playing: boolean;
  /** The last start ran out of time: the audio error shows until a start plays. */
  audioFailed: boolean;
}

export const stoppedRun: TransportRun = Object.freeze({ generation: 0, starting: null, countdown: null, playing: false, audioFailed: false });

export type RunEvent =
  /** Play or pause pressed; a countdown of whole seconds precedes the start when given. */
  | { kind: 'toggle'; enginePlaying: boolean; hasPlan: boolean; countdownFrom: number | null }
  /** A second of the countdown has passed. */
  | { kind: 'tick' }
  /** Another plan, or the page going away: nothing under way may go on playing. */
  | { kind: 'stop' }
  /**
   * A start reached the engine, which now plays or not; `running` tells
   * whether its audio context reached running in time.
   */
  | { kind: 'started'; generation: number; playing: boolean; running: boolean }
  /** A start finished, however it went. */
  | { kind: 'startEnded'; generation: number }
  /** A start is still under way at its time limit: an engine that never gets ready, or a context that hangs. */
  | { kind: 'startTimedOut'; generation: number }
  /** The engine reached the end of the piece. */
  | { kind: 'ended' }
  /** The window or the document left full screen during immersive play. */
  | { kind: 'leftFullScreen' };

export type RunEffect =
  | { kind: 'pause' }
  | { kind: 'startCountdown' }
  | { kind: 'stopCountdown' }
  | { kind: 'start'; generation: number };

export interface RunOutcome {
  state: TransportRun;
  effects: RunEffect[];
}

const unchanged = (state: TransportRun): RunOutcome => ({ state, effects: [] });

/** Whether a start of this generation may still go on. */
export const isCurrent = (state: TransportRun, generation: number): boolean => state.generation === generation;

/** Full-screen play holds from the press, through the countdown and the start, until playing ends. */
export const runImmersive = (immersive: boolean, state: TransportRun): boolean =>
  immersive && (state.playing || state.countdown !== null || state.starting !== null);

/** The countdown's first number: the whole seconds of the delay, only in full-screen play with a delay. */
export const countdownFrom = (immersive: boolean, delay: number): number | null =>
  immersive && delay > 0 ? Math.floor(delay) : null;

const beginStart = (state: TransportRun): RunOutcome => ({
  state: { ...state, starting: state.generation, countdown: null },
  effects: [{ kind: 'start', generation: state.generation }],
});

export function stepRun(state: TransportRun, event: RunEvent): RunOutcome {
  switch (event.kind) {
    case 'toggle': {
      if (event.enginePlaying || state.countdown !== null) {
        return {
          state: { ...state, generation: state.generation + 1, countdown: null, playing: false },
          effects: [{ kind: 'stopCountdown' }, { kind: 'pause' }],
        };
      }
      if (state.starting !== null || !event.hasPlan) return unchanged(state);
      const next = { ...state, generation: state.generation + 1 };
      if (event.countdownFrom === null) return beginStart(next);
      return { state: { ...next, countdown: event.countdownFrom }, effects: [{ kind: 'startCountdown' }] };
    }
    case 'tick': {
      if (state.countdown === null) return unchanged(state);
      const left = state.countdown - 1;
      if (left > 0) return { state: { ...state, countdown: left }, effects: [] };
      const begun = beginStart(state);
      return { state: begun.state, effects: [{ kind: 'stopCountdown' }, ...begun.effects] };
    }
    case 'stop':
      return {
        state: { ...state, generation: state.generation + 1, countdown: null, playing: false },
        effects: [{ kind: 'stopCountdown' }],
      };
    case 'started':
      if (!isCurrent(state, event.generation)) return unchanged(state);
      // A context that did not start would play silently with a frozen position:
      // stopped, and told, since the next press is a fresh gesture that may start it.
      if (!event.running) {
        return { state: { ...state, playing: false, audioFailed: true }, effects: event.playing ? [{ kind: 'pause' }] : [] };
      }
      return { state: { ...state, playing: event.playing, audioFailed: state.audioFailed && !event.playing }, effects: [] };
    case 'startEnded':
      return state.starting === event.generation ? { state: { ...state, starting: null }, effects: [] } : unchanged(state);
    case 'startTimedOut':
      // Ends as paused, and whatever the stuck start does later is stale. One already made
      // stale (another plan came) only stops holding the next press back.
      if (state.starting !== event.generation) return unchanged(state);
      if (!isCurrent(state, event.generation)) return { state: { ...state, starting: null }, effects: [] };
      return {
        state: { ...state, generation: state.generation + 1, starting: null, playing: false, audioFailed: true },
        effects: [{ kind: 'pause' }],
      };
    case 'ended':
      return state.playing ? { state: { ...state, playing: false }, effects: [] } : unchanged(state);
    case 'leftFullScreen':
      // As a press of pause would, also during the countdown or a start under way.
      if (!state.playing && state.countdown === null && state.starting === null) return unchanged(state);
      return {
        state: { ...state, generation: state.generation + 1, countdown: null, playing: false },
        effects: [{ kind: 'stopCountdown' }, { kind: 'pause' }],
      };
  }
}
