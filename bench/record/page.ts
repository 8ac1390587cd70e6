// Recording in the real web view, bundled and run by run.sh through the page driver:
// the busiest demo plays for the given seconds, looped over all its bars (set with the
// page's own L key) so it never ends, with recording on or off as the stored settings
// say; the page notes its animation-frame intervals, then pauses and waits for the toast.
import { readPackage } from '../../web/package';
import { buildPlan } from '../../web/plan';
import { $, busiestDemo, openDemo, playButton, until, wait } from '../lib/page';
import { RATE, demoSampler, render } from '../../tests/e2e/audio/checks';

// Every so many frames the recording worker hands back the frame it drew, to compare the
// take with: a prime, so the frames fall on every place between key frames, and about a
// dozen a take whatever its length, as each is a few MiB held in the page and the driver
// (a 5-minute take's 61 had the driver 170 MiB above a 1-minute take's, all of it the bench's).
const isPrime = (n: number) => {
  for (let d = 2; d * d <= n; d++) if (n % d === 0) return false;
  return n > 1;
};
function referenceSpacing(seconds: number): number {
  let every = Math.max(149, Math.ceil((seconds * 30) / 12));
  while (!isPrime(every)) every++;
  return every;
}

/** The drawn frames the recording worker hands back, by frame number (PNG, base64). */
function catchReferences(referenceEvery: number): Record<number, string> {
  const got: Record<number, string> = {};
  const Real = window.Worker;
  window.Worker = class extends Real {
    constructor(url: string | URL, options?: WorkerOptions) {
      super(url, options);
      if (options?.name !== 'brevino-recording') return;
      this.addEventListener('message', (e: MessageEvent) => {
        if (e.data?.type !== 'reference') return;
        void (e.data.image as Blob).arrayBuffer().then((b) => {
          let text = '';
          const bytes = new Uint8Array(b);
          for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          got[e.data.frame as number] = btoa(text);
        });
      });
    }
    override postMessage(message: unknown, transfer?: Transferable[] | StructuredSerializeOptions): void {
      super.postMessage(message, transfer as Transferable[]);
      if ((message as { type?: string })?.type === 'start') super.postMessage({ type: 'references', every: referenceEvery });
    }
  };
  return got;
}

/**
 * The first presses rendered alone offline through the engine (mono, RATE): the sound the
 * take must begin with, from 10 ms before the presses for 150 ms, to find where in the take
 * it begins by its shape rather than by a level its attack crosses some time after the start.
 */
async function firstSound(plan: ReturnType<typeof buildPlan>): Promise<string> {
  const first = Math.min(...plan.presses.map((p) => p.start));
  const presses = plan.presses.filter((p) => p.start === first);
  const end = Math.max(...presses.map((p) => p.end));
  const { data } = await render({ presses, curve: plan.curve, duration: end + 1 }, 1, demoSampler, 0.05 + first + 0.5);
  const from = Math.round((0.05 + first - 0.01) * RATE);
  const part = data.slice(from, from + Math.round(0.15 * RATE));
  const bytes = new Uint8Array(part.buffer);
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}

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
  const template = await firstSound(plan);
  const referenceEvery = referenceSpacing(seconds);
  const references = catchReferences(referenceEvery);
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
  // Without a take no toast comes: nothing to wait for.
  const recording = recordingOn && !!(await until(() => $('.toast'), Math.max(60000, seconds * 1000), 10));
  const shown = performance.now();
  const saveMs = recording ? shown - paused : null;
  const start = (performance.getEntriesByName('brevino:take-start').pop() as PerformanceMark | undefined)?.detail as
    | { at: number; position: number }
    | undefined;
  return {
    demo,
    // Score seconds of the first note: where its sound must begin in a take that starts with the run.
    firstNote: Math.min(...plan.presses.map((p) => p.start)),
    // The score position the take's first frame shows, and the first sound rendered alone.
    takeStartPosition: start?.position ?? null,
    firstSound: { rate: RATE, lead: 0.01, samples: template },
    referenceEvery,
    references,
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
  const asked = at('save-asked'), chosen = at('save-chosen'), whole = at('save-whole'), written = at('save-written');
  const ms = (a: PerformanceEntry | null, b: PerformanceEntry | null) => (a && b ? Math.round(b.startTime - a.startTime) : null);
  const worker = (file?.detail ?? null) as
    | {
        frames: number;
        flush: number;
        mux: number;
        spent?: { compose: number; room: number; picture: number; encode: number; sound: number; first?: number; count: number };
      }
    | null;
  const per = (ms: number | undefined) => (worker?.spent?.count ? Math.round((ms ?? 0) / worker.spent.count * 10) / 10 : null);
  return {
    toStop: stop ? Math.round(stop.startTime - paused) : null,
    drain: ms(stop, drained),
    worker: ms(drained, file),
    workerFrames: worker && Math.round(worker.frames),
    workerFlush: worker && Math.round(worker.flush),
    workerMux: worker && Math.round(worker.mux),
    // From the take's first picture to its first frame out of the encoder (a warm-up's frames first).
    firstFrameMs: worker?.spent?.first !== undefined ? Math.round(worker.spent.first) : null,
    // Over the take, per frame: composing, waiting for the encoder's room, the canvas's picture
    // (VideoFrame), handing it to the encoder, the sound up to it.
    perFrameMs: worker?.spent
      ? {
          compose: per(worker.spent.compose),
          encoderRoom: per(worker.spent.room),
          picture: per(worker.spent.picture),
          encode: per(worker.spent.encode),
          sound: per(worker.spent.sound),
          frames: worker.spent.count,
        }
      : null,
    // The dialog asks while the take is finished: from the pause to its asking, its answer,
    // the take still being finished after the answer, and the write.
    toDialog: asked ? Math.round(asked.startTime - paused) : null,
    dialog: ms(asked, chosen),
    wholeAfterAnswer: ms(chosen, whole),
    write: ms(whole, written),
    toast: written ? Math.round(shown - written.startTime) : null,
  };
}
