import { describe, expect, it } from 'vitest';
import { mixColour } from './palette';

describe('mixColour', () => {
  it.each([
    ['#000000', '#ffffff', 0, 'rgb(0,0,0)'],
    ['#000000', '#ffffff', 1, 'rgb(255,255,255)'],
    ['#000000', '#ffffff', 0.5, 'rgb(128,128,128)'],
    // finger 2 lightened for the disc centre and darkened for its rim
    ['#3d8fe0', '#ffffff', 0.55, 'rgb(168,205,241)'],
    ['#3d8fe0', '#000000', 0.45, 'rgb(34,79,123)'],
    ['#E5484D', '#000000', 0.15, 'rgb(195,61,65)'],
    ['#102030', '#102030', 0.7, 'rgb(16,32,48)'],
  ])('%s → %s at %d', (a, b, t, want) => {
    expect(mixColour(a, b, t)).toBe(want);
  });

  it('leaves a colour it cannot read unchanged', () => {
    expect(mixColour('red', '#ffffff', 0.5)).toBe('red');
    expect(mixColour('#fff', '#ffffff', 0.5)).toBe('#fff');
  });
});
