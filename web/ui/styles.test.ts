// @vitest-environment jsdom
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// The class names and the stacking order are what the views rely on; a rename here breaks them silently.
const cssText = readFileSync(join(import.meta.dirname, 'styles.css'), 'utf8');
const style = document.createElement('style');
style.textContent = cssText;
document.head.appendChild(style);

interface Rule {
  media: string;
  selector: string;
  style: CSSStyleDeclaration;
}

function flatten(rules: CSSRuleList, media = ''): Rule[] {
  const out: Rule[] = [];
  for (const rule of Array.from(rules)) {
    if (rule instanceof CSSMediaRule) out.push(...flatten(rule.cssRules, rule.media.mediaText));
    else if (rule instanceof CSSStyleRule) {
      for (const selector of rule.selectorText.split(',')) out.push({ media, selector: selector.trim(), style: rule.style });
    }
  }
  return out;
}

const rules = flatten((style.sheet as CSSStyleSheet).cssRules);

function value(selector: string, property: string, media = ''): string {
  const found = rules.filter((r) => r.selector === selector && r.media === media && r.style.getPropertyValue(property));
  expect(found, `${selector} { ${property} } @media "${media}"`).not.toHaveLength(0);
  return found[found.length - 1].style.getPropertyValue(property).trim();
}

/** The entries of a comma-separated list, commas inside brackets not counted. */
function layers(list: string): number {
  let depth = 0;
  let count = 1;
  for (const c of list) {
    if (c === '(') depth++;
    else if (c === ')') depth--;
    else if (c === ',' && depth === 0) count++;
  }
  return count;
}

describe('stylesheet', () => {
  it.each([
    ['--bg', '#121110'],
    ['--surface', '#1c1a18'],
    ['--surface-2', '#262320'],
    ['--border', '#34302b'],
    ['--text', '#f1ece4'],
    ['--muted', '#a39b90'],
    ['--accent', '#d8573c'],
    ['--accent-text', '#ffffff'],
  ])('theme variable %s is %s', (name, expected) => {
    expect(value(':root', name).toLowerCase()).toBe(expected);
  });

  it('paints the page in the window background colour and declares the dark scheme', () => {
    expect(value('body', 'background')).toBe('var(--bg)');
    expect(value(':root', 'color-scheme')).toBe('dark');
  });

  it('keeps the stacking order', () => {
    const order: [string, number][] = [
      ['.web-banner', 5],
      ['.zoom-select', 5],
      ['.loop-dialog', 6],
      ['.zoom-bar', 6],
      ['.countdown', 9],
      ['.rec', 10],
      ['.round.play.immersed-pause', 10],
      ['.settings', 50],
      ['.open-dialog', 60],
      ['.library-dialog', 60],
      ['.toast', 60],
    ];
    expect(order.map(([sel]) => [sel, Number(value(sel, 'z-index'))])).toEqual(order);
  });

  it('styles every class the views use', () => {
    const classes = [
      'app', 'immersed', 'ad-space', 'ad-web', 'stage-wrap', 'stage', 'stage-canvas', 'topbar', 'title', 'actions',
      'chips', 'chip', 'demo', 'icon-button', 'on', 'message', 'error', 'transport', 'timeline', 'seek', 'controls',
      'side', 'practice', 'buttons', 'round', 'play', 'tempo', 'toggle', 'pending', 'rate', 'loop-dialog',
      'loop-handle', 'loop-pick', 'loop-actions', 'primary', 'settings', 'settings-head', 'settings-grid',
      'settings-group', 'off', 'quit', 'settings-credits', 'credits', 'open-dialog', 'open-close', 'open-body',
      'open-site', 'open-site-note', 'open-choose', 'library-dialog', 'library-body', 'library-search',
      'library-list', 'library-pages', 'library-note', 'small', 'account-note', 'account-code', 'account-button',
      'quiet', 'status', 'pill', 'loop', 'accent', 'empty', 'toast', 'countdown', 'rec', 'immersed-pause',
      'zoom-select', 'zoom-frame', 'zoom-handle', 'zoom-bar', 'web-banner',
    ];
    const used = new Set(rules.flatMap((r) => Array.from(r.selector.matchAll(/\.([a-z][\w-]*)/g), (m) => m[1])));
    expect(classes.filter((c) => !used.has(c))).toEqual([]);
  });

  it.each([
    ['min-width: 600px', '.settings-grid', 'columns', '2'],
    ['max-height: 520px', '.topbar', 'padding', '4px 12px'],
    ['max-height: 520px', '.transport', 'display', 'flex'],
    ['max-height: 520px', '.round', 'width', '40px'],
    ['max-height: 520px', '.round.play', 'width', '48px'],
    ['max-width: 720px', '.title .subtitle', 'display', 'none'],
    ['max-width: 720px', '.round', 'width', '48px'],
    ['max-width: 720px', '.round.play', 'width', '64px'],
    ['max-width: 760px', '.web-banner', 'height', '50px'],
    ['max-height: 520px) and (max-width: 720px', '.round.play', 'width', '64px'],
  ])('window rule (%s): %s %s', (media, selector, property, expected) => {
    expect(value(selector, property, `(${media})`)).toBe(expected);
  });

  // The played part of the seek bar is placed inline on the input and inherited by the track
  // through the slider's container; a box with fewer layers than the track would cut the list.
  it.each([
    ['.seek', 'background-position'],
    ['.seek::-webkit-slider-container', 'background-image'],
    ['.seek::-webkit-slider-runnable-track', 'background-image'],
    ['.seek::-moz-range-track', 'background-image'],
  ])('%s has as many %s layers as the seek input', (selector, property) => {
    expect(layers(value(selector, property))).toBe(layers(value('.seek', 'background-image')));
  });

  it.each(['.seek::-webkit-slider-container', '.seek::-webkit-slider-runnable-track', '.seek::-moz-range-track'])(
    '%s takes its layer positions from the input',
    (selector) => expect(value(selector, 'background-position')).toBe('inherit'),
  );

  it('orders the narrow controls: transport buttons, tempo, practice toggles', () => {
    const m = '(max-width: 720px)';
    const order = ['.controls > .buttons', '.controls > .tempo', '.controls > .practice'].map((s) => Number(value(s, 'order', m)));
    expect(order).toEqual([...order].sort((a, b) => a - b));
    expect(new Set(order).size).toBe(3);
  });

  it('fades the toast over 5 s, errors over 8 s, and leaves it transparent', () => {
    expect(value('.toast', 'animation')).toMatch(/^toast 5s .*forwards/);
    expect(value('.toast.error', 'animation-duration')).toBe('8s');
    const keyframes = Array.from((style.sheet as CSSStyleSheet).cssRules).find(
      (r): r is CSSKeyframesRule => r instanceof CSSKeyframesRule && r.name === 'toast',
    );
    const frames = Array.from(keyframes?.cssRules ?? []) as CSSKeyframeRule[];
    expect(frames.map((f) => [f.keyText, f.style.getPropertyValue('opacity')])).toEqual([
      ['0%', '0'],
      ['6%', '1'],
      ['88%', '1'],
      ['100%', '0'],
    ]);
  });
});
