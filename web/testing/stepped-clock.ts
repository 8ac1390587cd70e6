import type { EngineClock } from '../audio';

/**
 * An engine clock whose scheduler interval runs only when `step` is called: for
 * rendering offline, where the audio clock runs far ahead of the wall clock.
 */
export function steppedClock(): { clock: EngineClock; step(): void } {
  let interval: (() => void) | null = null;
  const clock: EngineClock = {
    now: () => performance.now(),
    setInterval: (fn) => { interval = fn; return 1; },
    clearInterval: () => { interval = null; },
    setTimeout: (fn, ms) => setTimeout(fn, ms),
    clearTimeout: (id) => clearTimeout(id as number),
  };
  return { clock, step: () => interval?.() };
}
