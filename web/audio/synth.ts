// The synthesised fallback voice: two slightly detuned sawtooths through a
// gentle low-pass, so that notes sound while the samples load or when they fail.
import type { Hand } from '../package';
import { envelope, fadeOut, stopQuietly, EARLY_STOP, STOP_AFTER, type VoiceEnded, type VoiceHandle, type VoiceOptions } from './sampler';

const PEAK = 0.09;
const ATTACK = 0.012;
const RELEASE = 0.06;
const SPREAD = 6;

export function SynthVoice(
  context: BaseAudioContext,
  destination: AudioNode,
  hand: Hand,
  note: number,
  startTime: number,
  endTime: number,
  ended: VoiceEnded,
  options: VoiceOptions = {},
): VoiceHandle {
  const level = options.level ?? 1;
  const f = 440 * 2 ** ((note - 69) / 12) * 2 ** ((options.detune ?? 0) / 1200);

  const filter = context.createBiquadFilter();
  filter.type = 'lowpass';
  filter.frequency.setValueAtTime(Math.min(9000, 6 * f), 0);
  filter.Q.setValueAtTime(0.7, 0);
  const gain = context.createGain();

  gain.gain.setValueAtTime(0, 0);
  const silent = envelope(gain.gain, startTime, endTime, PEAK * level, ATTACK, RELEASE);

  const oscillators = [-SPREAD, SPREAD].map((cents) => {
    const osc = context.createOscillator();
    osc.type = 'sawtooth';
    osc.frequency.setValueAtTime(f, 0);
    osc.detune.setValueAtTime(cents, 0);
    osc.start(startTime);
    osc.stop(silent + STOP_AFTER);
    return osc;
  });

  const handle: VoiceHandle = {
    hand,
    stop(t: number) {
      fadeOut(gain.gain, t);
      for (const osc of oscillators) stopQuietly(osc, t + EARLY_STOP);
    },
  };
  oscillators[0].onended = () => {
    for (const osc of oscillators) osc.disconnect();
    filter.disconnect();
    gain.disconnect();
    ended(handle);
  };
  for (const osc of oscillators) osc.connect(filter);
  filter.connect(gain);
  gain.connect(destination);
  return handle;
}
