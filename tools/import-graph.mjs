// Prints the import graph between the folders of web/ as "from -> to" lines and
// exits 1 when the production imports go round in a cycle.
//
//   node tools/import-graph.mjs                 production modules only
//   node tools/import-graph.mjs --with-tests    also the edges that tests and web/testing add
//   node tools/import-graph.mjs --root DIR      another tree in place of web/
//
// Tests may import across folders in both directions (a fixture builds what the
// module under test reads), so only production edges are checked for cycles.
// Type-only imports count: a folder that names another's types depends on it.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const rootAt = process.argv.indexOf('--root');
const webRoot = rootAt > 0 ? resolve(process.argv[rootAt + 1]) : resolve(dirname(fileURLToPath(import.meta.url)), '..', 'web');
const withTests = process.argv.includes('--with-tests');

/** Matches the specifier of `import … from '…'`, `export … from '…'` and `import '…'`. */
const specifierPattern = /(?:^|[\s;])(?:import|export)\s(?:[^'";]*?\sfrom\s)?['"]([^'"]+)['"]/g;

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return sourceFiles(path);
    return /\.(ts|tsx)$/.test(entry.name) && !entry.name.endsWith('.d.ts') ? [path] : [];
  });
}

/** The web/ folder a path lies in; a file directly in web/ stands for itself. */
function folderOf(path) {
  const parts = relative(webRoot, path).split(sep);
  return parts.length > 1 ? parts[0] : parts[0].replace(/\.tsx?$/, '');
}

function isTestCode(path) {
  return /\.test\.tsx?$/.test(path) || folderOf(path) === 'testing';
}

/** Edge "from -> to" → whether a production module makes it. */
function collectEdges() {
  const edges = new Map();
  for (const file of sourceFiles(webRoot)) {
    const test = isTestCode(file);
    if (test && !withTests) continue;
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(specifierPattern)) {
      const specifier = match[1];
      if (!specifier.startsWith('.')) continue;
      const target = resolve(dirname(file), specifier);
      if (relative(webRoot, target).startsWith('..')) continue;
      const from = folderOf(file);
      const to = folderOf(target);
      if (from === to) continue;
      const key = `${from} -> ${to}`;
      edges.set(key, (edges.get(key) ?? false) || !test);
    }
  }
  return edges;
}

/** One cycle of the graph as a list of folders, or null when it has none. */
function findCycle(adjacency) {
  const state = new Map(); // folder → 'open' while on the path, 'done' after
  const path = [];
  const visit = (node) => {
    state.set(node, 'open');
    path.push(node);
    for (const next of adjacency.get(node) ?? []) {
      if (state.get(next) === 'open') return [...path.slice(path.indexOf(next)), next];
      if (!state.has(next)) {
        const cycle = visit(next);
        if (cycle) return cycle;
      }
    }
    path.pop();
    state.set(node, 'done');
    return null;
  };
  for (const node of [...adjacency.keys()].sort()) {
    if (state.has(node)) continue;
    const cycle = visit(node);
    if (cycle) return cycle;
  }
  return null;
}

const edges = collectEdges();
const adjacency = new Map();
for (const [key, production] of [...edges].sort(([a], [b]) => a.localeCompare(b))) {
  console.log(production ? key : `${key}  (tests)`);
  if (!production) continue;
  const [from, to] = key.split(' -> ');
  adjacency.set(from, [...(adjacency.get(from) ?? []), to]);
}

const cycle = findCycle(adjacency);
if (cycle) {
  console.error(`cycle: ${cycle.join(' -> ')}`);
  process.exit(1);
}
