// Recording in the real web view, bundled and run by run.sh through the page driver:
// the busiest demo plays for the given seconds, looped over all its bars (set with the
// page's own L key) so it never ends, with recording on or off as the stored settings
// say; the page notes its animation-frame intervals, then pauses and waits for the toast.
import { readPackage } from '../../web/package';
import { buildPlan } from '../../web/plan';
import { $, busiestDemo, openDemo, playButton, until, wait } from '../lib/page';

const pressKey = (code: string, key: string) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true }));

/** The animation-frame intervals from now until `stop` is called. */
function frameIntervals(): { stop(): number[] } {
  const times: number[] = [];
  let on = true;
  const frame = (t: number) => {
    times.push(t);
    if (on) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return {
    stop() {
      on = false;
      return times.slice(1).map((t, i) => t - times[i]);
    },
  };
}

const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length ? s[s.length >> 1] : NaN;
};

export async function run({ seconds = 60 } = {}) {
  const { demo } = await busiestDemo();
  const plan = buildPlan(readPackage(new Uint8Array(await (await fetch(`./demo/${demo}.brevpack`)).arrayBuffer())).doc);
  const lastBar = plan.barBeat(plan.duration - 0.001).bar;
  await openDemo(demo);
  const { play, isPlaying } = playButton();
  const bar = () => Number(/(\d+)/.exec($('.status .pill')?.textContent ?? '')?.[1] ?? NaN);
  play.click();
  if (!(await until(isPlaying, 5000))) return { error: 'did not start playing', demo };
  const started = performance.now();
  // Frame intervals after the first seconds, when the page has settled.
  const measured = wait(3000).then(frameIntervals);
  // The loop over every bar: its start now, in bar 1, its end once the last bar shows (if in time).
  await until(() => bar() === 1, 5000, 10);
  pressKey('KeyL', 'l');
  await until(() => bar() === lastBar, Math.max(0, started + seconds * 1000 - performance.now()), 10);
  pressKey('KeyL', 'l');
  await wait(Math.max(0, started + seconds * 1000 - performance.now()));
  const gaps = (await measured).stop();
  play.click();
  const paused = performance.now();
  const played = (paused - started) / 1000;
  // A busy machine's encoders fall behind the take; what they still owe is theirs to finish.
  const recordingOn = (JSON.parse(localStorage.getItem('brevino.settings') ?? '{}') as { record?: boolean }).record === true;
  const recording = !!(await until(() => $('.toast'), recordingOn ? Math.max(60000, seconds * 1000) : 60000, 10));
  const shown = performance.now();
  const saveMs = recording ? shown - paused : null;
  return {
    demo,
    // Score seconds of the first note: where its sound must begin in a take that starts with the run.
    firstNote: Math.min(...plan.presses.map((p) => p.start)),
    lastBar,
    loop: $('.practice .toggle')?.textContent ?? '',
    played,
    frameIntervalMedianMs: median(gaps),
    frames: gaps.length + 1,
    saveMs,
    saveSteps: recording ? saveSteps(paused, shown) : null,
    toast: $('.toast')?.textContent ?? null,
  };
}

/** Where the time from the pause to the toast went, from the page's marks of the last take. */
function saveSteps(paused: number, shown: number) {
  const at = (name: string) => {
    const marks = performance.getEntriesByName(`brevino:${name}`);
    return (marks[marks.length - 1] as PerformanceMark | undefined) ?? null;
  };
  const stop = at('take-stop'), drained = at('take-drained'), file = at('take-file');
  const chosen = at('save-chosen'), written = at('save-written');
  const ms = (a: PerformanceEntry | null, b: PerformanceEntry | null) => (a && b ? Math.round(b.startTime - a.startTime) : null);
  const worker = (file?.detail ?? null) as { frames: number; flush: number; mux: number } | null;
  return {
    toStop: stop ? Math.round(stop.startTime - paused) : null,
    drain: ms(stop, drained),
    worker: ms(drained, file),
    workerFrames: worker && Math.round(worker.frames),
    workerFlush: worker && Math.round(worker.flush),
    workerMux: worker && Math.round(worker.mux),
    dialog: ms(file, chosen),
    write: ms(chosen, written),
    toast: written ? Math.round(shown - written.startTime) : null,
  };
}
