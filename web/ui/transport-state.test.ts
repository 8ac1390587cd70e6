import { describe, expect, it } from 'vitest';
import { countdownFrom, runImmersive, stepRun, stoppedRun } from './transport-state';
import type { RunEffect, RunEvent, TransportRun } from './transport-state';

const run = (more: Partial<TransportRun> = {}): TransportRun => ({ ...stoppedRun, generation: 4, ...more });
const press = (more: Partial<Extract<RunEvent, { kind: 'toggle' }>> = {}): RunEvent => ({
  kind: 'toggle', enginePlaying: false, hasPlan: true, countdownFrom: null, ...more,
});

describe('stepRun', () => {
  it.each<[string, TransportRun, RunEvent, TransportRun, RunEffect[]]>([
    ['a press starts at once under a new generation', run(), press(), run({ generation: 5, starting: 5 }), [{ kind: 'start', generation: 5 }]],
    ['a press with a delay counts down first', run(), press({ countdownFrom: 3 }), run({ generation: 5, countdown: 3 }), [{ kind: 'startCountdown' }]],
    ['a press while playing pauses and makes any start stale', run({ playing: true }), press({ enginePlaying: true }),
      run({ generation: 5 }), [{ kind: 'stopCountdown' }, { kind: 'pause' }]],
    ['a press during the countdown stops it without playing', run({ generation: 5, countdown: 2 }), press(),
      run({ generation: 6 }), [{ kind: 'stopCountdown' }, { kind: 'pause' }]],
    ['a press while a start is under way is ignored', run({ starting: 4 }), press(), run({ starting: 4 }), []],
    ['a press without a plan is ignored', run(), press({ hasPlan: false }), run(), []],
    ['a tick counts one down', run({ countdown: 3 }), { kind: 'tick' }, run({ countdown: 2 }), []],
    ['the last tick ends the countdown and starts under the same generation', run({ countdown: 1 }), { kind: 'tick' },
      run({ starting: 4 }), [{ kind: 'stopCountdown' }, { kind: 'start', generation: 4 }]],
    ['a tick after the countdown stopped does nothing', run(), { kind: 'tick' }, run(), []],
    ['a stop ends the countdown and playing, and makes the start under way stale', run({ countdown: 2, starting: 4, playing: true }),
      { kind: 'stop' }, run({ generation: 5, starting: 4 }), [{ kind: 'stopCountdown' }]],
    ['a current start that reached the engine plays', run({ starting: 4 }), { kind: 'started', generation: 4, playing: true, running: true },
      run({ starting: 4, playing: true }), []],
    ['a start whose context did not run is paused with the audio error, so the next press may start it', run({ starting: 4 }),
      { kind: 'started', generation: 4, playing: true, running: false }, run({ starting: 4, audioFailed: true }), [{ kind: 'pause' }]],
    ['a start whose context did not run and that never played stays stopped, with the audio error', run({ starting: 4 }),
      { kind: 'started', generation: 4, playing: false, running: false }, run({ starting: 4, audioFailed: true }), []],
    ['a stale start whose context did not run changes nothing', run({ generation: 5, starting: 4 }),
      { kind: 'started', generation: 4, playing: true, running: false }, run({ generation: 5, starting: 4 }), []],
    ['a stale start that reached the engine does not play', run({ generation: 5, starting: 4 }), { kind: 'started', generation: 4, playing: true, running: true },
      run({ generation: 5, starting: 4 }), []],
    ['the start under way ending frees the next press', run({ starting: 4 }), { kind: 'startEnded', generation: 4 }, run(), []],
    ['an older start ending leaves the newer one under way', run({ starting: 5 }), { kind: 'startEnded', generation: 4 }, run({ starting: 5 }), []],
    ['the end of the piece stops playing', run({ playing: true }), { kind: 'ended' }, run(), []],
    ['a start still under way at its limit ends as paused, with the audio error, and makes itself stale', run({ starting: 4 }),
      { kind: 'startTimedOut', generation: 4 }, run({ generation: 5, audioFailed: true }), [{ kind: 'pause' }]],
    ['a start under way in full screen at its limit leaves full screen', run({ starting: 4, countdown: null }),
      { kind: 'startTimedOut', generation: 4 }, run({ generation: 5, audioFailed: true }), [{ kind: 'pause' }]],
    ['the limit of a start that has ended changes nothing', run({ playing: true }), { kind: 'startTimedOut', generation: 4 },
      run({ playing: true }), []],
    ['the limit of a start another plan made stale only frees the next press', run({ generation: 5, starting: 4 }),
      { kind: 'startTimedOut', generation: 4 }, run({ generation: 5 }), []],
    ['the timed-out start reaching the engine later does not play', run({ generation: 5, audioFailed: true }),
      { kind: 'started', generation: 4, playing: true, running: true }, run({ generation: 5, audioFailed: true }), []],
    ['a start that plays clears the audio error', run({ starting: 4, audioFailed: true }),
      { kind: 'started', generation: 4, playing: true, running: true }, run({ starting: 4, playing: true }), []],
    ['a start whose context did not run keeps the audio error', run({ starting: 4, audioFailed: true }),
      { kind: 'started', generation: 4, playing: false, running: false }, run({ starting: 4, audioFailed: true }), []],
    ['leaving full screen while playing pauses', run({ playing: true }), { kind: 'leftFullScreen' }, run({ generation: 5 }),
      [{ kind: 'stopCountdown' }, { kind: 'pause' }]],
    ['leaving full screen during the countdown stops it', run({ countdown: 2 }), { kind: 'leftFullScreen' }, run({ generation: 5 }),
      [{ kind: 'stopCountdown' }, { kind: 'pause' }]],
    ['leaving full screen during a start makes it stale', run({ starting: 4 }), { kind: 'leftFullScreen' },
      run({ generation: 5, starting: 4 }), [{ kind: 'stopCountdown' }, { kind: 'pause' }]],
    ['leaving full screen while stopped changes nothing', run(), { kind: 'leftFullScreen' }, run(), []],
    ['a plan that could not be built stops what plays', run({ playing: true }), { kind: 'stop' }, run({ generation: 5 }),
      [{ kind: 'stopCountdown' }]],
  ])('%s', (_name, state, event, want, effects) => {
    const outcome = stepRun(state, event);
    expect(outcome.state).toEqual(want);
    expect(outcome.effects).toEqual(effects);
  });

  it('three presses while the audio wakes start one playback, and the next press pauses it', () => {
    let state = stoppedRun;
    const starts: RunEffect[] = [];
    for (let i = 0; i < 3; i++) {
      const outcome = stepRun(state, press());
      state = outcome.state;
      starts.push(...outcome.effects);
    }
    expect(starts).toEqual([{ kind: 'start', generation: 1 }]);
    state = stepRun(state, { kind: 'started', generation: 1, playing: true, running: true }).state;
    state = stepRun(state, { kind: 'startEnded', generation: 1 }).state;
    const paused = stepRun(state, press({ enginePlaying: true }));
    expect(paused.effects).toContainEqual({ kind: 'pause' });
    expect(paused.state.playing).toBe(false);
  });

  it('a new plan while the audio wakes leaves the late start stopped, and a press after it ends starts again', () => {
    let state = stepRun(stoppedRun, press()).state;
    state = stepRun(state, { kind: 'stop' }).state;
    state = stepRun(state, { kind: 'started', generation: 1, playing: true, running: true }).state;
    expect(state.playing).toBe(false);
    expect(stepRun(state, press()).effects).toEqual([]);
    state = stepRun(state, { kind: 'startEnded', generation: 1 }).state;
    expect(stepRun(state, press()).effects).toEqual([{ kind: 'start', generation: 3 }]);
  });
});

describe('runImmersive', () => {
  it.each<[string, boolean, Partial<TransportRun>, boolean]>([
    ['stopped', true, {}, false],
    ['counting down', true, { countdown: 2 }, true],
    ['waiting for the audio', true, { starting: 1 }, true],
    ['playing', true, { playing: true }, true],
    ['playing with full-screen play off', false, { playing: true, countdown: 1, starting: 1 }, false],
  ])('%s', (_name, immersive, more, want) => {
    expect(runImmersive(immersive, run(more))).toBe(want);
  });
});

describe('countdownFrom', () => {
  it.each<[boolean, number, number | null]>([
    [true, 3, 3],
    [true, 0, null],
    [false, 3, null],
    [true, 2.7, 2],
  ])('full screen %s, delay %d: %s', (immersive, delay, want) => {
    expect(countdownFrom(immersive, delay)).toBe(want);
  });
});
