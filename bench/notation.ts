// Engraving build times: each demo package and a generated 20,000-event score.
// Run: npx tsx bench/notation.ts
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { SongDocument } from '../web/package';
import { buildEngraving } from '../web/notation';
import { generatedScore } from './notation-score';

function median(xs: number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

/** Build time of a fresh model per run (a copy of the document defeats the cache). */
function timeBuild(doc: SongDocument, runs: number): number {
  const times: number[] = [];
  for (let i = 0; i < runs; i++) {
    const copy: SongDocument = { ...doc };
    const t0 = performance.now();
    buildEngraving(copy);
    times.push(performance.now() - t0);
  }
  return median(times);
}

async function demoDocs(): Promise<[string, SongDocument][]> {
  const dir = join(import.meta.dirname, '..', 'web', 'assets', 'demo');
  let files: string[] = [];
  try {
    files = readdirSync(dir).filter((f) => f.endsWith('.brevpack'));
  } catch {
    return [];
  }
  const pkg = (await import('../web/package')) as Record<string, unknown>;
  const read = pkg.readPackage as ((bytes: Uint8Array) => Promise<{ doc: SongDocument }> | { doc: SongDocument }) | undefined;
  if (!read) return [];
  const out: [string, SongDocument][] = [];
  for (const f of files) out.push([f, (await read(new Uint8Array(readFileSync(join(dir, f))))).doc]);
  return out;
}

const demos = await demoDocs();
if (demos.length === 0) console.log('demos: none readable yet');
for (const [name, doc] of demos) console.log(`${name}: ${timeBuild(doc, 50).toFixed(2)} ms (target ≤ 5 ms)`);
const big = generatedScore(20_000);
timeBuild(big, 3); // warm up
console.log(`generated 20,000 events: ${timeBuild(big, 15).toFixed(1)} ms (target ≤ 150 ms)`);
