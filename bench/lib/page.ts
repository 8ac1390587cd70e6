// Page helpers of the benchmarks that drive the App in the real web view (bundled with
// each benchmark's page script).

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
