import { describe, expect, it } from 'vitest';
import { closingSilence } from './take';

describe('the silence that brings a priming AAC encoder\'s last packets out', () => {
  // An encoder that starts with 1600 samples of its own and gives out only whole packets of
  // 1024 holds back the take's last samples; after the silence, the packets it gives cover
  // every sample of the take and less than one packet more.
  it.each([
    [0, 1600 + 448],
    [4096, 1600 + 448],
    [448, 1600],
    [441_000, 1600 + 792],
    [1024 * 7 - 1600, 1600],
  ])('%i samples given: %i of silence', (given, silence) => {
    expect(closingSilence(given, 1600, 1024)).toBe(silence);
    const out = given + silence;
    expect(out % 1024).toBe(0);
    expect(out - 1600).toBeGreaterThanOrEqual(given);
    expect(out - 1600 - given).toBeLessThan(1024);
  });

  it('an encoder that primes with none needs none', () => {
    expect(closingSilence(4096, 0, 1024)).toBe(0);
  });
});
