// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import '../locales';
import { Timeline } from './footer';

const seek = () => document.querySelector('input.seek') as HTMLInputElement;
const customProperties = (s: CSSStyleDeclaration) =>
  Object.fromEntries(Array.from(s).filter((p) => p.startsWith('--')).map((p) => [p, s.getPropertyValue(p)]));

afterEach(cleanup);

describe('the timeline', () => {
  // A custom property changed many times a second costs the web view memory it keeps.
  it.each([
    ['no loop band', null],
    ['a loop band', { start: 10, end: 30 }],
  ])('moving the position changes no custom property of the seek bar (%s)', (_, band) => {
    const { rerender } = render(<Timeline position={0} duration={40} band={band} onSeek={() => {}} />);
    const before = customProperties(seek().style);
    for (const position of [1, 9.5, 20, 39.99, 40]) {
      rerender(<Timeline position={position} duration={40} band={band} onSeek={() => {}} />);
      expect(customProperties(seek().style)).toEqual(before);
    }
  });

  it.each([
    [0, 40, '0%'],
    [10, 40, '25%'],
    [50, 40, '100%'],
    [-3, 40, '0%'],
    [5, 0, '0%'],
    [Number.NaN, 40, '0%'],
  ])('position %s of %s fills %s of the track', (position, duration, filled) => {
    render(<Timeline position={position} duration={duration} onSeek={() => {}} />);
    expect(seek().style.backgroundSize).toBe(`100% 100%, ${filled} 100%`);
  });
});
