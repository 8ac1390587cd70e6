// readPackage on the three demos and on a generated 20,000-event package,
// plus the slowest read of damaged demos. Medians of 40 runs each.
// Run: npx tsx bench/package-read.ts   (exit status 1 when a target is missed)
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { readPackage, type ScoreEvent, type SongDocument } from '../web/package';
import { makeButtonAccordion, soundOf } from '../web/instrument';
import { buildDocument, buildEvent, buildManifest, buildScore } from '../web/testing/score-builder';
import { documentTexts, longPiece, zipTexts } from '../web/testing/hostile-packages';

const runs = 40;
const demoTargetMs = 3;
const largeTargetMs = 120;
const damagedTargetMs = 100;
/** Not a stated target: only that a hostile file cannot stall the page. */
const heldTargetMs = 500;

function median(f: () => void): number {
  for (let i = 0; i < 30; i++) f(); // warm the JIT first
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const t = performance.now();
    f();
    times.push(performance.now() - t);
  }
  times.sort((a, b) => a - b);
  return times[times.length >> 1];
}

function zipDocument(doc: SongDocument): Uint8Array {
  return zipTexts(documentTexts(doc));
}

function largePackage(count: number): Uint8Array {
  return zipDocument(longPiece(count));
}

/** Every press held at once: refused as invalid, and must stay quick. */
function overlappingPackage(count: number): Uint8Array {
  const instrument = makeButtonAccordion('B');
  const right = instrument.rightHand.buttons.map((b) => b.id);
  const events: ScoreEvent[] = [];
  for (let i = 0; i < count; i++) {
    const button = right[i % right.length];
    const pitches = soundOf(instrument.rightHand, 'main', button)!.pitches;
    events.push(buildEvent({ id: i + 1, hand: 'R', tick: i, dur: 10_000_000, button, pitches, finger: (i % 5) + 1 }));
  }
  const manifest = buildManifest({ meta: { title: { en: 'Held' } }, lengthTicks: 960 });
  return zipDocument(buildDocument({ manifest, instrument, score: buildScore({ events }) }));
}

function slowestDamaged(bytes: Uint8Array): number {
  let seed = 12345;
  const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
  let worst = 0;
  for (let i = 0; i < 200; i++) {
    const damaged = i % 2 ? bytes.subarray(0, Math.floor(random() * bytes.length)) : bytes.slice();
    if (i % 2 === 0) for (let k = 0; k < 4; k++) damaged[Math.floor(random() * damaged.length)] = Math.floor(random() * 256);
    const t = performance.now();
    try {
      readPackage(damaged);
    } catch {
      // refusals are the point here
    }
    worst = Math.max(worst, performance.now() - t);
  }
  return worst;
}

let missed = 0;
function report(label: string, ms: number, target: number) {
  const ok = ms <= target;
  if (!ok) missed++;
  console.log(`${label.padEnd(44)} ${ms.toFixed(2).padStart(8)} ms  (target ≤ ${target} ms) ${ok ? 'ok' : 'MISSED'}`);
}

const demoDir = join(import.meta.dirname, '../web/assets/demo');
for (const name of ['button-accordion-demo', 'piano-accordion-demo', 'ode-to-joy']) {
  const bytes = new Uint8Array(readFileSync(join(demoDir, `${name}.brevpack`)));
  report(`readPackage ${name} (median)`, median(() => readPackage(bytes)), demoTargetMs);
  report(`damaged ${name} (slowest of 200)`, slowestDamaged(bytes), damagedTargetMs);
}
const large = largePackage(20_000);
if (readPackage(large).doc.score.events.length !== 20_000) throw new Error('generated package lost events');
report(`readPackage 20,000 events, ${(large.length / 1024).toFixed(0)} KB (median)`, median(() => readPackage(large)), largeTargetMs);
const held = overlappingPackage(20_000);
report('20,000 presses held at once (refused, median)', median(() => {
  try {
    readPackage(held);
  } catch {
    // expected: too many buttons
  }
}), heldTargetMs);
process.exit(missed ? 1 : 0);
