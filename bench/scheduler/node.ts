// Scheduler pass cost in Node on a context whose nodes do nothing: the
// engine's own script work, without a web view.
// Run: npx tsx bench/scheduler/node.ts
// Real audio nodes cost more; the web view run (bench/scheduler/run.sh) is
// the one that counts.
import { runBench, TARGET_MEDIAN_MS, TARGET_WORST_MS } from './scheduler';

class NullParam {
  value = 0;
  setValueAtTime() { return this; }
  linearRampToValueAtTime() { return this; }
  exponentialRampToValueAtTime() { return this; }
  setTargetAtTime() { return this; }
  cancelScheduledValues() { return this; }
  cancelAndHoldAtTime() { return this; }
}
class NullNode {
  gain = new NullParam();
  playbackRate = new NullParam();
  frequency = new NullParam();
  detune = new NullParam();
  Q = new NullParam();
  buffer: unknown = null;
  loop = false;
  loopStart = 0;
  loopEnd = 0;
  type = '';
  onended: (() => void) | null = null;
  connect<T>(n: T) { return n; }
  disconnect() {}
  start() {}
  stop() {}
}
// One shared node, so that only the engine's own allocations are counted.
const node = new NullNode();
const ctx = {
  currentTime: 0,
  state: 'running',
  destination: node,
  createGain: () => node,
  createBufferSource: () => node,
  createOscillator: () => node,
  createBiquadFilter: () => node,
  createDynamicsCompressor: () => node,
  createBuffer: (_c: number, length: number, sampleRate: number) => ({ length, sampleRate, duration: length / sampleRate }),
};

const result = await runBench(() => ctx as unknown as BaseAudioContext);
console.log(JSON.stringify(result, null, 2));
console.log(`targets: median ≤ ${TARGET_MEDIAN_MS} ms, worst ≤ ${TARGET_WORST_MS} ms → ${result.ok ? 'met' : 'MISSED'}`);
process.exitCode = result.ok ? 0 : 1;
