// Hostile packages chosen in the Open dialog of the real window: each zip bomb
// is refused as a damaged file, a title far past any real piece and each crafted
// file of millions of values as a file that could not be loaded; the open piece
// stays, and the page still opens a demo afterwards. 1,000 arrangements open the
// piece without them. A demo chosen right after a crafted file opens, and the
// file's refusal never shows over it. Bundled by cases/package-hostile.sh.
import { craftedPackages, hostilePackages, type HostileOutcome } from '../../../web/testing/hostile-packages';

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));
async function until(test: () => boolean, ms: number): Promise<boolean> {
  for (const end = Date.now() + ms; Date.now() < end; await wait(50)) if (test()) return true;
  return false;
}
const $ = <T extends Element = HTMLElement>(s: string) => document.querySelector<T>(s);
const messages: Record<HostileOutcome, string> = {
  'not-zip': 'This is not an .brevpack file',
  load: 'Could not load the file',
  opens: '',
};

async function showDemo(): Promise<boolean> {
  await until(() => !!$('select.chip.demo'), 20_000);
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = 'ode-to-joy';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  return until(() => $('h1')?.textContent === 'Ode to Joy' && !$('.message.error') && !!$('footer.transport'), 30_000);
}

function choose(bytes: Uint8Array): void {
  const input = $<HTMLInputElement>('input[type=file]')!;
  const dt = new DataTransfer();
  dt.items.add(new File([bytes as Uint8Array<ArrayBuffer>], 'hostile.brevpack'));
  input.files = dt.files;
  input.dispatchEvent(new Event('change', { bubbles: true }));
}

const shownNow = () => ({ message: $('.message.error')?.textContent ?? null, title: $('h1')?.textContent ?? null });

export async function run(): Promise<unknown> {
  const chosen = hostilePackages.filter((p) => p.outcome !== 'opens' && (p.outcome === 'not-zip' || p.label === 'a 10 MB title' || craftedPackages.includes(p)));
  const wrong: Record<string, unknown> = {};
  for (const p of chosen) {
    if (!(await showDemo())) return { demo: 'ode-to-joy did not open', before: p.label };
    choose(p.make());
    await until(() => !!$('.message.error'), 60_000);
    const shown = shownNow();
    if (shown.message !== messages[p.outcome] || shown.title !== 'Ode to Joy') wrong[p.label] = shown;
  }
  // Opened, without its arrangements: no instrument choice.
  const arranged = hostilePackages.find((p) => p.label === '1,000 arrangements')!;
  if (!(await showDemo())) return { demo: 'ode-to-joy did not open before the arrangements' };
  choose(arranged.make());
  if (!(await until(() => $('h1')?.textContent === arranged.title, 60_000))) wrong[arranged.label] = shownNow();
  for (const p of craftedPackages) {
    if (!(await showDemo())) return { demo: 'ode-to-joy did not open', before: p.label };
    // Another demo than the one on show, chosen while the file is read.
    await showOther();
    choose(p.make());
    // Once the file is being read.
    await wait(150);
    const select = $<HTMLSelectElement>('select.chip.demo')!;
    select.value = 'ode-to-joy';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    const opened = await until(() => $('h1')?.textContent === 'Ode to Joy', 30_000);
    await wait(1500);
    const shown = shownNow();
    if (!opened || shown.message !== null || shown.title !== 'Ode to Joy') wrong[`a demo right after ${p.label}`] = shown;
  }
  if (!(await showDemo())) return { demo: 'ode-to-joy did not open after the hostile packages' };
  return Object.keys(wrong).length === 0 ? chosen.length >= 13 || { chosen: chosen.length } : wrong;
}

async function showOther(): Promise<void> {
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = 'button-accordion-demo';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('h1')?.textContent !== 'Ode to Joy' && !$('.message.error'), 30_000);
}
