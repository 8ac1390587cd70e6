// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';

const client = 'ca-pub-1234567890123456';
const slot = '1234567890';

// The web road's switch is fixed when the module is evaluated: a fresh module per case.
async function onRoad(road: { inShell: boolean; client: string; slot: string }) {
  vi.resetModules();
  vi.doMock('../platform', () => ({ inShell: road.inShell, isMobile: false, isIOS: false, shellBridge: () => undefined }));
  vi.doMock('../config', async (original) => ({
    ...(await original<typeof import('../config')>()),
    webAdClient: road.client,
    webAdSlot: road.slot,
    webAdScriptOrigin: 'https://ads.example',
  }));
  return import('./web-banner');
}

const adScripts = () => [...document.head.querySelectorAll('script')].filter((s) => s.src.includes('adsbygoogle'));
const queue = () => (window as unknown as { adsbygoogle?: unknown[] }).adsbygoogle;

afterEach(() => {
  cleanup();
  vi.doUnmock('../platform');
  vi.doUnmock('../config');
  for (const s of adScripts()) s.remove();
  delete (window as unknown as { adsbygoogle?: unknown[] }).adsbygoogle;
});

describe('WebBanner in a browser deployment with a web ad client', () => {
  it('is filled the first time it shows, and afterwards only hidden and shown', async () => {
    const { WebBanner } = await onRoad({ inShell: false, client, slot });
    const { container, rerender } = render(<WebBanner show={false} />);
    const banner = container.querySelector('.web-banner') as HTMLElement;
    expect(banner.hidden).toBe(true);
    expect(banner.getAttribute('aria-hidden')).toBe('true');
    expect(adScripts()).toHaveLength(0);
    expect(queue()).toBeUndefined();

    rerender(<WebBanner show={true} />);
    expect(banner.hidden).toBe(false);
    expect(banner.hasAttribute('aria-hidden')).toBe(false);
    expect(queue()).toEqual([{}]);
    const [script] = adScripts();
    expect(script.src).toBe(`https://ads.example/pagead/js/adsbygoogle.js?client=${client}`);
    expect(script.async).toBe(true);
    expect(script.crossOrigin).toBe('anonymous');

    for (const show of [false, true, false, true]) rerender(<WebBanner show={show} />);
    expect(container.querySelector('.web-banner')).toBe(banner);
    expect(queue()).toEqual([{}]);
    expect(adScripts()).toHaveLength(1);

    const ins = banner.querySelector('ins.adsbygoogle') as HTMLElement;
    expect(ins.dataset).toMatchObject({ adClient: client, adSlot: slot, adFormat: 'horizontal', fullWidthResponsive: 'false' });
    expect(ins.style.display).toBe('block');
  });

  it('adds the script once for the page, though every new banner is filled', async () => {
    const { WebBanner, injectWebAdScript } = await onRoad({ inShell: false, client, slot });
    render(<WebBanner show={true} />);
    render(<WebBanner show={true} />);
    injectWebAdScript();
    expect(adScripts()).toHaveLength(1);
    expect(queue()).toEqual([{}, {}]);
  });

  it('a queue that refuses the fill is ignored', async () => {
    const { WebBanner } = await onRoad({ inShell: false, client, slot });
    Object.defineProperty(window, 'adsbygoogle', {
      configurable: true,
      get: () => ({ push: () => { throw new Error('blocked'); } }),
    });
    expect(() => render(<WebBanner show={true} />)).not.toThrow();
    expect(adScripts()).toHaveLength(1);
  });
});

describe('WebBanner where the web road is off', () => {
  it.each([
    ['in the shell', { inShell: true, client, slot }],
    ['in this build (no client)', { inShell: false, client: '', slot: '' }],
    ['with a five-digit slot', { inShell: false, client, slot: '12345' }],
    ['with a client without its prefix', { inShell: false, client: '1234567890123456', slot }],
  ])('renders nothing and adds no script %s', async (_, road) => {
    const { WebBanner } = await onRoad(road);
    const { container, rerender } = render(<WebBanner show={true} />);
    rerender(<WebBanner show={false} />);
    rerender(<WebBanner show={true} />);
    expect(container.innerHTML).toBe('');
    expect(adScripts()).toHaveLength(0);
    expect(queue()).toBeUndefined();
  });
});
