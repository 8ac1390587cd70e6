// The clicks in a raw recording from the null sink (s16le mono): each onset (a 5 ms window
// above the threshold after at least 60 ms below it) with its peak, grouped into runs
// that pauses longer than --gap seconds separate. Prints one JSON object:
//   {seconds, groups: [[{at, peakDb}, ...], ...]}, `at` in seconds from the group's first.
//   node click-onsets.mjs FILE [--rate 48000] [--threshold -45] [--gap 0.8]
import { readFileSync } from 'node:fs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? Number(args[i + 1]) : fallback;
};
const rate = option('--rate', 48000);
const floor = 10 ** (option('--threshold', -45) / 20) * 32768;
const gap = option('--gap', 0.8);
const bytes = readFileSync(args[0]);
const samples = new Int16Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.byteLength / 2));
const win = Math.round(rate * 0.005);
const db = (x) => Math.round(20 * Math.log10(Math.max(x, 1) / 32768) * 10) / 10;

const onsets = [];
let loud = false;
let quietFrom = -Infinity;
for (let i = 0; i + win <= samples.length; i += win) {
  let sum = 0;
  let peak = 0;
  for (let j = i; j < i + win; j++) {
    sum += samples[j] * samples[j];
    peak = Math.max(peak, Math.abs(samples[j]));
  }
  const t = i / rate;
  if (Math.sqrt(sum / win) >= floor) {
    if (!loud && t - quietFrom >= 0.06) onsets.push({ t, peak });
    else if (onsets.length) onsets[onsets.length - 1].peak = Math.max(onsets[onsets.length - 1].peak, peak);
    loud = true;
  } else {
    if (loud) quietFrom = t;
    loud = false;
  }
}
const groups = [];
for (const o of onsets) {
  const g = groups[groups.length - 1];
  if (g && o.t - g[g.length - 1].t < gap) g.push(o);
  else groups.push([o]);
}
console.log(JSON.stringify({
  seconds: Math.round((samples.length / rate) * 1000) / 1000,
  groups: groups.map((g) => g.map((o) => ({ at: Math.round((o.t - g[0].t) * 1000) / 1000, peakDb: db(o.peak) }))),
}));
