// Hostile packages chosen in the Open dialog of the real window: each zip bomb
// is refused as a damaged file, a title far past any real piece and each crafted
// file of millions of values as a file that could not be loaded; the open piece
// stays, and the page still opens a demo afterwards. 1,000 arrangements open the
// piece without them, and so does each file of crafted arrangements, whose
// opening spans it returns for the case to check the web process's memory over.
// A demo chosen right after a crafted file opens, and the file's outcome never
// shows over it. Bundled by cases/package-hostile.sh.
import { craftedArrangements, craftedPackages, hostilePackages, type HostileOutcome } from '../../../web/testing/hostile-packages';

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
  // Each piece opens without its arrangements; the demo that has some offers them.
  if (!(await showDemo())) return { demo: 'ode-to-joy did not open before the crafted arrangements' };
  if ((await offersArrangements()) !== true) return { arrangements: 'ode-to-joy offers none' };
  const spans: { label: string; from: number; to: number }[] = [];
  for (const p of craftedArrangements) {
    if (!(await showDemo())) return { demo: 'ode-to-joy did not open', before: p.label };
    const bytes = p.make();
    // Room for the memory samples before the choice.
    await wait(300);
    const from = Date.now();
    choose(bytes);
    const opened = await until(() => $('h1')?.textContent === p.title && !$('.message.error'), 60_000);
    spans.push({ label: p.label, from, to: Date.now() });
    const offers = opened && (await offersArrangements());
    if (!opened || offers !== false) wrong[p.label] = { ...shownNow(), offers };
  }
  for (const p of [...craftedPackages, ...craftedArrangements]) {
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
  if (Object.keys(wrong).length > 0) return wrong;
  return chosen.length >= 13 ? { spans } : { chosen: chosen.length };
}

/** Whether the settings panel offers an instrument choice: only a piece with arrangements has one. */
async function offersArrangements(): Promise<boolean | string> {
  const gear = $<HTMLButtonElement>('header button[aria-label="Settings"]');
  if (!gear) return 'no settings button';
  gear.click();
  if (!(await until(() => !!$('section.settings'), 10_000))) return 'the settings panel did not open';
  const offers = [...document.querySelectorAll('section.settings .field > span')].some((s) => s.textContent === 'Instrument');
  gear.click();
  if (!(await until(() => !$('section.settings'), 10_000))) return 'the settings panel did not close';
  return offers;
}

async function showOther(): Promise<void> {
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = 'button-accordion-demo';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('h1')?.textContent !== 'Ode to Joy' && !$('.message.error'), 30_000);
}
