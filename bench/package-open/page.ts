// The page's longest stall while it opens packages, in the real web view.
// Bundled and run by run.sh through the page driver. Each package is made
// first, then chosen in the Open dialog's file input as a user would; from the
// choice until its outcome shows, and for half a second after (the new piece's
// first frames), a chain of zero-delay timers records the longest gap between
// two of its turns: how long the page could not answer.
import { craftedArrangements, craftedPackages, documentTexts, hostilePackages, longPiece, zipTexts } from '../../web/testing/hostile-packages';
import { realPieces } from '../../web/testing/dense-pieces';
import { $, until, wait } from '../lib/page';
import { packageBounds, readPackage } from '../../web/package';

const stallTargetMs = 100;
/** From the choice of a crafted file of millions of values until its outcome shows. */
const craftedOutcomeTargetMs = 1000;

interface Opened {
  label: string;
  /** What the page showed: the error message, or the new title. */
  shown: string;
  expected: string;
  stallMs: number;
  /** From the choice until the outcome showed. */
  outcomeMs: number;
  /** When the choice was made and when the outcome showed, in ms since the epoch (for the memory samples). */
  from: number;
  to: number;
}

/** Runs `during` while a timer chain measures the longest gap between its turns. */
async function longestStall(during: () => Promise<void>): Promise<number> {
  let longest = 0;
  let last = performance.now();
  let running = true;
  const turn = () => {
    const now = performance.now();
    longest = Math.max(longest, now - last);
    last = now;
    if (running) setTimeout(turn, 0);
  };
  setTimeout(turn, 0);
  await during();
  running = false;
  await wait(20);
  return longest;
}

/** Shows a demo whose title is not the one awaited next, without an error message. */
async function showDemo(next: string): Promise<void> {
  const [demo, title] = next === 'Ode to Joy' ? ['button-accordion-demo', 'Evening Waltz'] : ['ode-to-joy', 'Ode to Joy'];
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = demo;
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('h1')?.textContent === title && !$('.message.error'), 20_000);
  await wait(300);
}

const shown = () => $('.message.error')?.textContent ?? $('h1')?.textContent ?? '';

async function open(label: string, bytes: Uint8Array, expected: string): Promise<Opened> {
  await showDemo(expected);
  const input = $<HTMLInputElement>('input[type=file]')!;
  const dt = new DataTransfer();
  dt.items.add(new File([bytes as Uint8Array<ArrayBuffer>], `${label}.brevpack`));
  input.files = dt.files;
  await wait(200);
  let outcomeMs = NaN;
  let from = NaN;
  let to = NaN;
  const stallMs = await longestStall(async () => {
    const t0 = performance.now();
    from = Date.now();
    input.dispatchEvent(new Event('change', { bubbles: true }));
    await until(() => shown() === expected, 120_000, 5);
    outcomeMs = performance.now() - t0;
    to = Date.now();
    await wait(500);
  });
  return { label, shown: shown(), expected, stallMs: Math.round(stallMs), outcomeMs: Math.round(outcomeMs), from, to };
}

/** A hostile file chosen, and a demo chosen while it is read: how long from the demo's choice until it shows. */
async function demoRightAfter(label: string, bytes: Uint8Array): Promise<{ label: string; demoMs: number; shown: string }> {
  await showDemo('Ode to Joy');
  const input = $<HTMLInputElement>('input[type=file]')!;
  const dt = new DataTransfer();
  dt.items.add(new File([bytes as Uint8Array<ArrayBuffer>], `${label}.brevpack`));
  input.files = dt.files;
  await wait(200);
  input.dispatchEvent(new Event('change', { bubbles: true }));
  // Once the file is being read.
  await wait(150);
  const t0 = performance.now();
  const select = $<HTMLSelectElement>('select.chip.demo')!;
  select.value = 'ode-to-joy';
  select.dispatchEvent(new Event('change', { bubbles: true }));
  await until(() => $('h1')?.textContent === 'Ode to Joy', 120_000, 5);
  const demoMs = Math.round(performance.now() - t0);
  // The file's refusal must never show over the demo.
  await wait(1500);
  return { label, demoMs, shown: shown() };
}

const messages = { 'not-zip': 'This is not an .brevpack file', load: 'Could not load the file' } as const;
const expectedOf = (p: { outcome: keyof typeof messages | 'opens'; title?: string }) => (p.outcome === 'opens' ? p.title! : messages[p.outcome]);

/** With `only`, just the hostile packages whose label holds it, each followed by a demo. */
export async function run(only?: string): Promise<unknown> {
  await until(() => $('select.chip.demo'));
  const idle = await longestStall(async () => {
    await wait(1000);
  });
  const normal: Opened[] = [];
  for (const demo of only === undefined ? ['button-accordion-demo', 'piano-accordion-demo', 'ode-to-joy'] : []) {
    const bytes = new Uint8Array(await (await fetch(`./demo/${demo}.brevpack`)).arrayBuffer());
    const title = demo === 'ode-to-joy' ? 'Ode to Joy' : null;
    // The demos' titles in English, as the page shows them.
    const expected = title ?? (await titleOf(bytes));
    normal.push(await open(demo, bytes, expected));
  }
  // The page's own cost of showing a refusal: a file that is no archive at all.
  normal.push(await open('a text file', new TextEncoder().encode('not a package'), messages['not-zip']));
  for (const count of only === undefined ? [5_000, packageBounds.maxEvents] : []) {
    const label = `${count} presses`;
    normal.push(await open(label, zipTexts(documentTexts(longPiece(count, label))), label));
  }
  const real: Opened[] = [];
  for (const p of only === undefined ? realPieces : []) {
    real.push(await open(p.label, p.make(), p.label));
  }
  const chosen = (p: { label: string }) => only === undefined || p.label.includes(only);
  const hostile: Opened[] = [];
  for (const p of hostilePackages.filter(chosen)) hostile.push(await open(p.label, p.make(), expectedOf(p)));
  const demoAfter = [];
  for (const p of [...craftedPackages, ...craftedArrangements].filter(chosen)) demoAfter.push(await demoRightAfter(p.label, p.make()));
  const all = [...normal, ...real, ...hostile];
  const wrong = [...all.filter((o) => o.shown !== o.expected).map((o) => o.label), ...demoAfter.filter((d) => d.shown !== 'Ode to Joy').map((d) => `demo after ${d.label}`)];
  const slowest = all.reduce((a, b) => (b.stallMs > a.stallMs ? b : a), { label: 'none', stallMs: 0 });
  const craftedLabels = new Set([...craftedPackages, ...craftedArrangements].map((p) => p.label));
  const slowestCrafted = hostile.filter((o) => craftedLabels.has(o.label)).reduce((a, b) => (b.outcomeMs > a.outcomeMs ? b : a), { label: 'none', outcomeMs: 0 });
  return {
    idleStallMs: Math.round(idle),
    normal,
    real,
    hostile,
    demoRightAfter: demoAfter,
    longestStall: { label: slowest.label, ms: slowest.stallMs, targetMs: stallTargetMs },
    slowestCraftedOutcome: { label: slowestCrafted.label, ms: slowestCrafted.outcomeMs, targetMs: craftedOutcomeTargetMs },
    wrongOutcomes: wrong,
    ok: wrong.length === 0 && slowest.stallMs <= stallTargetMs && slowestCrafted.outcomeMs <= craftedOutcomeTargetMs,
  };
}

async function titleOf(bytes: Uint8Array): Promise<string> {
  return readPackage(bytes).doc.manifest.meta.title.en;
}
