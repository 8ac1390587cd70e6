// The metronome and count-in click: a short triangle blip.
import { stopQuietly } from './sampler';

/** A click's oscillator wired into its own gain, made before its time is known. */
export interface ClickNodes {
  osc: OscillatorNode;
  gain: GainNode;
}

/** Makes a click's two nodes, connected into `destination` and silent until started. */
export function makeClickNodes(context: BaseAudioContext, destination: AudioNode): ClickNodes {
  const osc = context.createOscillator();
  osc.type = 'triangle';
  const gain = context.createGain();
  // Each parameter's first automation event is the dear one in WebKit.
  osc.frequency.setValueAtTime(1320, 0);
  gain.gain.setValueAtTime(0, 0);
  osc.onended = () => {
    osc.disconnect();
    gain.disconnect();
  };
  osc.connect(gain);
  gain.connect(destination);
  return { osc, gain };
}

export function dropClickNodes(nodes: ClickNodes): void {
  nodes.osc.disconnect();
  nodes.gain.disconnect();
}

export function playClick(context: BaseAudioContext, destination: AudioNode, time: number, accented: boolean,
  nodes: ClickNodes = makeClickNodes(context, destination)): () => void {
  const { osc, gain } = nodes;
  try {
    osc.frequency.setValueAtTime(accented ? 1760 : 1320, 0);
    gain.gain.setValueAtTime(0, time);
    gain.gain.linearRampToValueAtTime(accented ? 0.5 : 0.32, time + 0.002);
    gain.gain.exponentialRampToValueAtTime(0.001, time + 0.05);
    osc.start(time);
    osc.stop(time + 0.06);
  } catch (error) {
    dropClickNodes(nodes);
    throw error;
  }
  return () => stopQuietly(osc);
}
