// @vitest-environment jsdom
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { i18n } from '../locales';
import { TopBar } from './top-bar';
import type { TopBarProps } from './top-bar';
import { OpenDialog, siteUrl } from './open-dialog';

beforeAll(() => i18n.changeLanguage('en'));
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function bar(more: Partial<TopBarProps> = {}) {
  const props: TopBarProps = {
    title: 'Brevino', subtitle: '', demos: true, settingsOpen: false, libraryAvailable: false, libraryLink: false,
    onOpen: vi.fn(), onLibrary: vi.fn(), onDemo: vi.fn(), onSettings: vi.fn(), ...more,
  };
  render(<TopBar {...props} />);
  return props;
}

describe('top bar', () => {
  it('on the desktop: Open chip, Demo select, settings button, no Library chip until the library is available', () => {
    bar();
    expect(screen.getByText('Open file…').closest('button')?.className).toBe('chip');
    expect(screen.queryByText('Library')).toBeNull();
    expect(screen.getByLabelText('Demo').className).toBe('chip demo');
    const settings = screen.getByRole('button', { name: 'Settings' });
    expect([settings.className, settings.getAttribute('aria-expanded')]).toEqual(['icon-button', 'false']);
    cleanup();
    bar({ libraryAvailable: true, settingsOpen: true });
    expect(screen.getByText('Library')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Settings' }).className).toBe('icon-button on');
  });

  it('the bare library link hides both chips', () => {
    bar({ libraryLink: true, libraryAvailable: true });
    expect(screen.queryByText('Open file…')).toBeNull();
    expect(screen.queryByText('Library')).toBeNull();
  });

  it('with demos off there is no Demo select', () => {
    bar({ demos: false });
    expect(screen.queryByLabelText('Demo')).toBeNull();
  });

  it('a demo chosen twice is opened twice, and the select shows its placeholder again', () => {
    const p = bar();
    const select = screen.getByLabelText('Demo') as HTMLSelectElement;
    expect([...select.options].map((o) => [o.value, o.textContent, o.disabled])).toEqual([
      ['', 'Demo', true],
      ['button-accordion-demo', 'Button accordion', false],
      ['piano-accordion-demo', 'Piano accordion', false],
      ['ode-to-joy', 'Ode to Joy', false],
    ]);
    fireEvent.change(select, { target: { value: 'ode-to-joy' } });
    expect(select.value).toBe('');
    fireEvent.change(select, { target: { value: 'ode-to-joy' } });
    expect(p.onDemo).toHaveBeenCalledTimes(2);
    expect(p.onDemo).toHaveBeenCalledWith('ode-to-joy');
  });

  it('shows the title with its subtitle', () => {
    bar({ title: 'Ode to Joy', subtitle: 'Piano accordion' });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Ode to Joy');
    expect(document.querySelector('.title .subtitle')?.textContent).toBe('Piano accordion');
  });
});

describe('Open dialog', () => {
  it('opens the site once, outside the page, with the click itself cancelled', () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    render(<OpenDialog onClose={() => {}} onChoose={() => {}} />);
    const link = screen.getByText('brevino.app') as HTMLAnchorElement;
    expect([link.className, link.getAttribute('href'), link.target]).toEqual(['open-site', siteUrl, '_blank']);
    const kept = fireEvent.click(link);
    expect(kept).toBe(false);
    expect(open).toHaveBeenCalledTimes(1);
    expect(open).toHaveBeenCalledWith('https://brevino.app', '_blank', 'noopener,noreferrer');
  });

  it('the choose button asks for the file input', () => {
    const onChoose = vi.fn();
    render(<OpenDialog onClose={() => {}} onChoose={onChoose} />);
    fireEvent.click(screen.getByText('Choose a file…'));
    expect(onChoose).toHaveBeenCalledTimes(1);
  });

  it('Escape and the close button close it; its texts are in order', () => {
    const onClose = vi.fn();
    const view = render(<OpenDialog onClose={onClose} onChoose={() => {}} />);
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(2);
    const dialog = screen.getByRole('dialog', { name: 'Open a piece' });
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect([...view.container.querySelectorAll('.open-body > *')].map((e) => e.className || e.tagName)).toEqual([
      'H2', 'P', 'P', 'open-site', 'open-site-note', 'open-choose',
    ]);
  });
});
