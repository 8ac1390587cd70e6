// Soak in the real web view, bundled and run by run.sh through the page driver:
// the busiest demo (by presses) plays on an A–B loop of a few bars, set with the
// page's own L key, for the given minutes; every `every` seconds the page notes
// its element count and what the probe counted. run.sh samples the processes.
import { $, busiestDemo, openDemo, playButton, until, wait } from '../lib/page';

const pressKey = (code: string, key: string) =>
  window.dispatchEvent(new KeyboardEvent('keydown', { code, key, bubbles: true, cancelable: true }));
const probe = () => (window as unknown as { soakCounts?: () => Record<string, number> }).soakCounts?.() ?? {};

export async function run({ minutes = 30, every = 10, fromBar = 2, toBar = 4 } = {}) {
  const { demo, presses } = await busiestDemo();
  await openDemo(demo);
  const { play, isPlaying } = playButton();
  const bar = () => Number(/(\d+)/.exec($('.status .pill')?.textContent ?? '')?.[1] ?? NaN);
  play.click();
  if (!(await until(isPlaying, 5000))) return { error: 'did not start playing', demo };
  await until(() => bar() === fromBar, 30000, 20);
  pressKey('KeyL', 'l');
  await until(() => bar() === toBar, 30000, 20);
  pressKey('KeyL', 'l');
  await wait(200);
  const loop = $('.practice .toggle')?.textContent ?? '';
  const seek = $<HTMLInputElement>('input.seek')!;
  const t0 = Date.now();
  const samples: Record<string, unknown>[] = [];
  let restarts = 0;
  for (let next = 0; next <= minutes * 60; next += every) {
    await wait(Math.max(0, t0 + next * 1000 - Date.now()));
    if (!isPlaying()) {
      restarts++;
      play.click();
    }
    samples.push({ t: next, position: Number(seek.value), elements: document.getElementsByTagName('*').length, ...probe() });
  }
  play.click();
  return { demo, presses, loop, restarts, samples };
}
