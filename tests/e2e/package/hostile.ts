// Hostile packages chosen in the Open dialog of the real window: each zip bomb
// is refused as a damaged file, a title or an arrangement list far past any real
// piece as a file that could not be loaded; the open piece stays, and the page
// still opens a demo afterwards. Bundled by cases/package-hostile.sh.
import { hostilePackages, type HostileOutcome } from '../../../web/testing/hostile-packages';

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

export async function run(): Promise<unknown> {
  const chosen = hostilePackages.filter((p) => p.outcome === 'not-zip' || p.label === 'a 10 MB title' || p.label === '1,000 arrangements');
  const wrong: Record<string, unknown> = {};
  for (const p of chosen) {
    if (!(await showDemo())) return { demo: 'ode-to-joy did not open', before: p.label };
    const input = $<HTMLInputElement>('input[type=file]')!;
    const dt = new DataTransfer();
    dt.items.add(new File([p.make() as Uint8Array<ArrayBuffer>], 'hostile.brevpack'));
    input.files = dt.files;
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await until(() => !!$('.message.error'), 60_000);
    const shown = { message: $('.message.error')?.textContent ?? null, title: $('h1')?.textContent ?? null };
    if (shown.message !== messages[p.outcome] || shown.title !== 'Ode to Joy') wrong[p.label] = shown;
  }
  if (!(await showDemo())) return { demo: 'ode-to-joy did not open after the hostile packages' };
  return Object.keys(wrong).length === 0 ? chosen.length >= 10 || { chosen: chosen.length } : wrong;
}
