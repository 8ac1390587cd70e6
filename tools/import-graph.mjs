// Prints the import graph between the folders of web/ and the page-side code of the
// plugins (plugins/*/api, each one node) as "from -> to" lines, and exits 1 when the
// production imports go round in a cycle.
//
//   node tools/import-graph.mjs                 production modules only
//   node tools/import-graph.mjs --with-tests    also the edges that tests and web/testing add
//   node tools/import-graph.mjs --root DIR      another project tree in place of this one
//                                               (its web/ and plugins/*/api)
//
// Tests may import across folders in both directions (a fixture builds what the
// module under test reads), so only production edges are checked for cycles.
// Type-only imports count: a folder that names another's types depends on it.
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const rootAt = process.argv.indexOf('--root');
const projectRoot = rootAt > 0 ? resolve(process.argv[rootAt + 1]) : resolve(dirname(fileURLToPath(import.meta.url)), '..');
const webRoot = join(projectRoot, 'web');
const pluginsRoot = join(projectRoot, 'plugins');
/** The page-side folders of the plugins, each a node of its own named by its path. */
const pluginApis = (existsSync(pluginsRoot) ? readdirSync(pluginsRoot, { withFileTypes: true }) : [])
  .filter((entry) => entry.isDirectory() && existsSync(join(pluginsRoot, entry.name, 'api')))
  .map((entry) => join(pluginsRoot, entry.name, 'api'));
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

const inside = (folder, path) => {
  const rel = relative(folder, path);
  return rel !== '' && !rel.startsWith('..');
};

/** The node a path belongs to: its web/ folder (a file directly in web/ stands for
 *  itself) or its plugin's api folder; null outside both. */
function folderOf(path) {
  const api = pluginApis.find((folder) => path === folder || inside(folder, path));
  if (api) return relative(projectRoot, api).split(sep).join('/');
  if (!inside(webRoot, path)) return null;
  const parts = relative(webRoot, path).split(sep);
  return parts.length > 1 ? parts[0] : parts[0].replace(/\.tsx?$/, '');
}

function isTestCode(path) {
  return /\.test\.tsx?$/.test(path) || folderOf(path) === 'testing';
}

/** Edge "from -> to" → whether a production module makes it. */
function collectEdges() {
  const edges = new Map();
  const files = [webRoot, ...pluginApis].filter(existsSync).flatMap(sourceFiles);
  for (const file of files) {
    const test = isTestCode(file);
    if (test && !withTests) continue;
    const text = readFileSync(file, 'utf8');
    for (const match of text.matchAll(specifierPattern)) {
      const specifier = match[1];
      if (!specifier.startsWith('.')) continue;
      const from = folderOf(file);
      const to = folderOf(resolve(dirname(file), specifier));
      if (to === null || from === to) continue;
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
