// The main thread's side of the audio tap: one worklet per engine output, made
// when recording is switched on, so that it already holds the sound being heard
// when a recording starts.

/** Where the recorder taps the engine: its context, the node every sound passes, and the heard moment. */
export interface AudioTapPoint {
  context: AudioContext;
  node: AudioNode;
  /** Audio-clock seconds of what the listener hears now. */
  heardTime(): number;
  /** The score position heard at an audio-clock moment (where a paused engine stands, once paused). */
  positionAt?(audioTime: number): number;
  /** Audio-clock seconds of the current run's first sound. */
  playedFrom?(): number;
  /** Audio-clock seconds where the run was paused; infinite while it plays. */
  playedUntil?(): number;
}

export interface AudioBlock {
  /** Audio-clock frame of the first sample. */
  frame: number;
  /** One array per channel, all of one length. */
  data: Float32Array[];
}

export interface TapListener {
  /** The audio-clock frame of the first sample the tap hands over. */
  first(frame: number): void;
  /** Each block, unless they go to a port. */
  block?(block: AudioBlock): void;
}

export interface AudioTap {
  /**
   * Hands over what the tap holds, then every block until `stop`; waits for an earlier
   * listener's stop. With a port the blocks (and a last `{done: true}`) go there instead.
   */
  listen(listener: TapListener, port?: MessagePort): Promise<void>;
  /** Stops listening after handing over what is left. */
  stop(): Promise<void>;
}

export const tapChannels = 2;
/** Seconds of sound the tap holds before anyone listens (the worklet's own figure). */
export const tapKeptSeconds = 4;
const processorName = 'brevino-recorder-tap';
// A context that no longer runs never answers; what arrived is all there is.
const stopLimitMs = 1000;

// An asset of our own origin: the page's policy loads no worklet from a blob address.
const workletUrl = new URL('./tap-worklet.js', import.meta.url).href;

type TapMessage = AudioBlock | { first: number } | { done: true };

function makeTap(worklet: AudioWorkletNode): AudioTap {
  let listener: TapListener | null = null;
  let done: (() => void) | null = null;
  let idle: Promise<void> = Promise.resolve();
  worklet.port.onmessage = (e: MessageEvent<TapMessage>) => {
    const m = e.data;
    if ('done' in m) done?.();
    else if ('first' in m) listener?.first(m.first);
    else listener?.block?.(m);
  };
  return {
    async listen(l, port) {
      await idle;
      listener = l;
      if (port) worklet.port.postMessage({ start: port }, [port]);
      else worklet.port.postMessage('start');
    },
    stop() {
      const finished = new Promise<void>((resolve) => {
        done = resolve;
        setTimeout(resolve, stopLimitMs);
      });
      worklet.port.postMessage('stop');
      idle = finished.then(() => {
        listener = null;
        done = null;
      });
      return idle;
    },
  };
}

const taps = new WeakMap<AudioNode, Promise<AudioTap>>();
const ready = new WeakSet<AudioNode>();

async function createTap(point: AudioTapPoint): Promise<AudioTap> {
  const { context, node } = point;
  await context.audioWorklet.addModule(workletUrl);
  const worklet = new AudioWorkletNode(context, processorName, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    channelCount: tapChannels,
    channelCountMode: 'explicit',
    processorOptions: { channels: tapChannels },
  });
  node.connect(worklet);
  // Its output is silent; joining the destination keeps the web view pulling it.
  worklet.connect(context.destination);
  ready.add(node);
  return makeTap(worklet);
}

/** The tap of this engine output, made once; a failed one is tried again next time. */
export function audioTapFor(point: AudioTapPoint): Promise<AudioTap> {
  let tap = taps.get(point.node);
  if (!tap) {
    tap = createTap(point);
    taps.set(point.node, tap);
    tap.catch(() => taps.delete(point.node));
  }
  return tap;
}

/** Whether the tap of this output already runs: everything it did not take was sounded before it existed. */
export function audioTapRunning(point: AudioTapPoint): boolean {
  return ready.has(point.node);
}
