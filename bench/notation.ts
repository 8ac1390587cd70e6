// Engraving build times: each demo package and a generated 20,000-event score.
// Run: npx tsx bench/notation.ts
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { readPackage, type SongDocument } from '../web/package';
import { buildEngraving } from '../web/notation';
import { generatedScore } from './notation-score';

interface Timing {
  median: number;
  best: number;
}

/** Build times of fresh models (a copy of the document defeats the cache). */
function timeBuild(doc: SongDocument, runs: number): Timing {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const copy: SongDocument = { ...doc };
    const t0 = performance.now();
    buildEngraving(copy);
    times.push(performance.now() - t0);
  }
  times.sort((a, b) => a - b);
  return { median: times[Math.floor(times.length / 2)], best: times[0] };
}

const show = (t: Timing, digits: number): string => `median ${t.median.toFixed(digits)} ms, best ${t.best.toFixed(digits)} ms`;

function demoDocs(): [string, SongDocument][] {
  const dir = join(import.meta.dirname, '..', 'web', 'assets', 'demo');
  const files = readdirSync(dir).filter((f) => f.endsWith('.brevpack')).sort();
  return files.map((f) => [f, readPackage(new Uint8Array(readFileSync(join(dir, f)))).doc]);
}

const demos = demoDocs();
for (const [name, doc] of demos) {
  // The first build runs cold, as when a piece is opened.
  const t0 = performance.now();
  buildEngraving({ ...doc });
  const cold = performance.now() - t0;
  console.log(`${name}: first ${cold.toFixed(2)} ms, then ${show(timeBuild(doc, 50), 2)} (target ≤ 5 ms)`);
}
const big = generatedScore(20_000);
timeBuild(big, 3); // warm up
console.log(`generated 20,000 events: ${show(timeBuild(big, 15), 1)} (target ≤ 150 ms)`);
