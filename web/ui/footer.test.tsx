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

  // The played layer is twice the track's width, its colour changing halfway: at 100% it
  // shows only its unplayed half, at 0% only its played half.
  it.each([
    [0, 40, '100%'],
    [10, 40, '75%'],
    [50, 40, '0%'],
    [-3, 40, '100%'],
    [5, 0, '100%'],
    [Number.NaN, 40, '100%'],
  ])('position %s of %s places the played layer at %s', (position, duration, at) => {
    render(<Timeline position={position} duration={duration} onSeek={() => {}} />);
    const [band, played] = seek().style.backgroundPosition.split(',').map((layer) => layer.trim().split(/\s+/));
    expect([band.map(parseFloat), played[0], parseFloat(played[1])]).toEqual([[0, 0], at, 0]);
  });
});
