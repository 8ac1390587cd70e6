// The metronome and count-in click: a short triangle blip.
import { stopQuietly } from './sampler';

export function playClick(context: BaseAudioContext, destination: AudioNode, time: number, accented: boolean): () => void {
  const osc = context.createOscillator();
  osc.type = 'triangle';
  osc.frequency.setValueAtTime(accented ? 1760 : 1320, 0);
  const gain = context.createGain();
  gain.gain.setValueAtTime(0, 0);
  gain.gain.setValueAtTime(0, time);
  gain.gain.linearRampToValueAtTime(accented ? 0.5 : 0.32, time + 0.002);
  gain.gain.exponentialRampToValueAtTime(0.001, time + 0.05);
  osc.start(time);
  osc.stop(time + 0.06);
  osc.onended = () => {
    osc.disconnect();
    gain.disconnect();
  };
  osc.connect(gain);
  gain.connect(destination);
  return () => stopQuietly(osc);
}
