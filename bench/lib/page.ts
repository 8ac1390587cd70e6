// Page helpers of the benchmarks that drive the App in the real web view (bundled with
// each benchmark's page script).
import { readPackage } from '../../web/package';
import { buildPlan } from '../../web/plan';

export const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

export async function until(test: () => unknown, ms = 8000, every = 50): Promise<boolean> {
  for (const end = Date.now() + ms; Date.now() < end; await wait(every)) if (test()) return true;
  return false;
}

export const $ = <T extends Element = HTMLElement>(s: string) => document.querySelector<T>(s);

/** Opens a demo through the Demo select and waits for its transport. */
export async function openDemo(demo: string): Promise<void> {
  await until(() => $('select.chip.demo'));
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = demo;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('footer.transport'));
  await wait(500);
}

/** The play button, and whether the App shows itself playing. */
export function playButton(): { play: HTMLButtonElement; isPlaying: () => boolean } {
  const play = $<HTMLButtonElement>('[data-action="play"]')!;
  return { play, isPlaying: () => play.getAttribute('aria-label') === 'Pause' };
}

/** The demo with the most presses among those the Demo select offers. */
export async function busiestDemo(): Promise<{ demo: string; presses: Record<string, number> }> {
  await until(() => $('select.chip.demo'));
  const names = [...$<HTMLSelectElement>('select.chip.demo')!.options].map((o) => o.value).filter((v) => v);
  const presses: Record<string, number> = {};
  for (const name of names) {
    const response = await fetch(`./demo/${name}.brevpack`);
    presses[name] = buildPlan(readPackage(new Uint8Array(await response.arrayBuffer())).doc).presses.length;
  }
  const demo = names.reduce((a, b) => (presses[b] > presses[a] ? b : a));
  return { demo, presses };
}
