// The main thread's side of the audio tap: the worklet beside the engine's
// output, handing over blocks of samples stamped with their audio-clock frame.

/** Where the recorder taps the engine: its context, the node every sound passes, and the heard moment. */
export interface AudioTapPoint {
  context: AudioContext;
  node: AudioNode;
  /** Audio-clock seconds of what the listener hears now. */
  heardTime(): number;
}

export interface AudioBlock {
  /** Audio-clock frame of the first sample. */
  frame: number;
  /** One array per channel, all of one length. */
  data: Float32Array[];
}

export const tapChannels = 2;
const processorName = 'brevino-recorder-tap';

// An asset of our own origin: the page's policy loads no worklet from a blob address.
const workletUrl = new URL('./tap-worklet.js', import.meta.url).href;
const loaded = new WeakMap<BaseAudioContext, Promise<void>>();

function loadWorklet(context: AudioContext): Promise<void> {
  let p = loaded.get(context);
  if (!p) {
    p = context.audioWorklet.addModule(workletUrl);
    // A failed load may be tried again by the next recording.
    p.catch(() => loaded.delete(context));
    loaded.set(context, p);
  }
  return p;
}

export interface AudioTap {
  /** Ends the tap after handing over what it holds. */
  stop(): Promise<void>;
}

export interface TapListener {
  /** The audio-clock frame of the first sample the tap takes, told before its block is full. */
  first(frame: number): void;
  block(block: AudioBlock): void;
}

type TapMessage = AudioBlock | { first: number } | { done: true };

export async function startAudioTap(point: AudioTapPoint, listener: TapListener): Promise<AudioTap> {
  const { context, node } = point;
  await loadWorklet(context);
  const tap = new AudioWorkletNode(context, processorName, {
    numberOfInputs: 1,
    numberOfOutputs: 1,
    outputChannelCount: [1],
    channelCount: tapChannels,
    channelCountMode: 'explicit',
    processorOptions: { channels: tapChannels },
  });
  let done: () => void = () => {};
  const finished = new Promise<void>((resolve) => (done = resolve));
  tap.port.onmessage = (e: MessageEvent<TapMessage>) => {
    const m = e.data;
    if ('done' in m) done();
    else if ('first' in m) listener.first(m.first);
    else listener.block(m);
  };
  node.connect(tap);
  // Its output is silent; joining the destination keeps the web view pulling it.
  tap.connect(context.destination);
  let stopping: Promise<void> | null = null;
  return {
    stop() {
      if (stopping) return stopping;
      tap.port.postMessage('stop');
      // A context that no longer runs never answers; what arrived is all there is.
      const limit = new Promise<void>((resolve) => setTimeout(resolve, 1000));
      stopping = Promise.race([finished, limit]).then(() => {
        node.disconnect(tap);
        tap.disconnect();
        tap.port.onmessage = null;
      });
      return stopping;
    },
  };
}
