// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Icon, type IconName } from './icons';
import { RegisterSymbol } from './register-symbol';

afterEach(cleanup);

function svgOf(element: React.ReactElement): SVGSVGElement {
  return render(element).container.querySelector('svg')!;
}

describe('Icon', () => {
  it.each<[IconName, string]>([
    ['play', 'M8 5.5v13l11-6.5z'],
    ['barBack', 'M11 5v14L3 12zM21 5v14l-8-7z'],
    ['library', 'M5 3h12a2 2 0 0 1 2 2v14H7a2 2 0 0 0-2 2zm2 2v11.2c.3-.1.6-.2 1-.2h9V5zM8 7h8v2H8z'],
  ])('%s draws its one path in the text colour', (name, d) => {
    const svg = svgOf(<Icon name={name} size={28} />);
    expect(svg.getAttribute('width')).toBe('28');
    expect(svg.getAttribute('height')).toBe('28');
    expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    expect(svg.getAttribute('fill')).toBe('currentColor');
    const drawn = svg.querySelectorAll('path');
    expect(drawn).toHaveLength(1);
    expect(drawn[0].getAttribute('d')).toBe(d);
  });

  it('is 24 px by default', () => {
    expect(svgOf(<Icon name="settings" />).getAttribute('width')).toBe('24');
  });

  it.each(['nothing', 'toString', 'constructor'])('an unknown name %s draws an empty picture', (name) => {
    expect(svgOf(<Icon name={name as IconName} />).querySelector('path')).toBeNull();
  });
});

type Dot = [number, number];

function dotsOf(svg: SVGSVGElement): Dot[] {
  return [...svg.querySelectorAll('circle')]
    .filter((c) => c.getAttribute('r') === '1.9')
    .map((c): Dot => [Number(c.getAttribute('cx')), Number(c.getAttribute('cy'))])
    .sort((a, b) => a[1] - b[1] || a[0] - b[0]);
}

const TOP = 6.3;
const MID = 12;
const LOW = 17.7;

describe('RegisterSymbol', () => {
  it.each<[string, number[], Dot[]]>([
    ['-12, 0, 0 detuned, +12', [-12, 0, 0, 12], [[12, TOP], [8.5, MID], [15.5, MID], [12, LOW]]],
    ['a single unison reed', [0], [[12, MID]]],
    ['three unison reeds', [0, 0, 0], [[7, MID], [12, MID], [17, MID]]],
    ['four of one offset still three dots', [12, 12, 12, 12], [[7, TOP], [12, TOP], [17, TOP]]],
    ['two low reeds', [-12, -24], [[8.5, LOW], [15.5, LOW]]],
    ['no reeds', [], []],
  ])('%s', (_name, offsets, dots) => {
    const svg = svgOf(<RegisterSymbol register={{ reeds: offsets.map((offset) => ({ offset })) }} hand="R" />);
    expect(dotsOf(svg)).toEqual(dots);
  });

  it('the right hand has the two band lines and the ring', () => {
    const svg = svgOf(<RegisterSymbol register={{ reeds: [] }} hand="R" />);
    expect(svg.getAttribute('class')).toBe('register-symbol');
    expect(svg.getAttribute('width')).toBe('18');
    expect(svg.getAttribute('aria-hidden')).toBe('true');
    const ring = svg.querySelector('circle')!;
    expect([ring.getAttribute('r'), ring.getAttribute('fill'), ring.getAttribute('stroke-width')]).toEqual(['10.5', 'none', '1.4']);
    const lines = [...svg.querySelectorAll('line')].map((l) => ['x1', 'y1', 'x2', 'y2'].map((a) => Number(l.getAttribute(a))));
    expect(lines).toEqual([[2.6, 9, 21.4, 9], [2.6, 15, 21.4, 15]]);
  });

  it('the left hand -12, 0, +12 has one dot in each row and no lines', () => {
    const svg = svgOf(<RegisterSymbol register={{ reeds: [{ offset: -12 }, { offset: 0 }, { offset: 12 }] }} hand="L" size={16} />);
    expect(svg.querySelectorAll('line')).toHaveLength(0);
    expect(svg.getAttribute('width')).toBe('16');
    expect(dotsOf(svg)).toEqual([[12, TOP], [12, MID], [12, LOW]]);
  });
});
