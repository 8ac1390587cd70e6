import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';

const script = join(import.meta.dirname, 'import-graph.mjs');
const trees: string[] = [];

/** A project tree whose web/ holds the given files (names starting with "/" are put
 *  at the project's root instead), graphed by the tool. */
function graph(files: Record<string, string>, ...args: string[]): { status: number | null; edges: string[]; stderr: string } {
  const root = mkdtempSync(join(tmpdir(), 'import-graph-'));
  trees.push(root);
  for (const [name, text] of Object.entries(files)) {
    const path = name.startsWith('/') ? join(root, name) : join(root, 'web', name);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, text);
  }
  const run = spawnSync(process.execPath, [script, '--root', root, ...args], { encoding: 'utf8' });
  return { status: run.status, edges: run.stdout.split('\n').filter(Boolean), stderr: run.stderr };
}

afterEach(() => {
  for (const root of trees.splice(0)) rmSync(root, { recursive: true, force: true });
});

describe('import graph', () => {
  it.each<[string, Record<string, string>, string[]]>([
    ['a value import', { 'a/x.ts': "import { y } from '../b';", 'b/index.ts': 'export const y = 1;' }, ['a -> b']],
    ['a type-only import', { 'a/x.ts': "import type { Y } from '../b/y';", 'b/y.ts': 'export type Y = 1;' }, ['a -> b']],
    ['a re-export', { 'a/index.ts': "export * from '../b';", 'b/index.ts': '' }, ['a -> b']],
    ['an import spread over lines', { 'a/x.ts': "import {\n  y,\n  z,\n} from '../b';", 'b/index.ts': '' }, ['a -> b']],
    ['a file directly in the root', { 'main.tsx': "import { A } from './a';", 'a/index.ts': '' }, ['main -> a']],
    ['imports inside a folder and of packages', { 'a/x.ts': "import { y } from './y';\nimport { h } from 'react';", 'a/y.ts': '' }, []],
    ['a test and the testing folder', { 'a/x.test.ts': "import { f } from '../testing/f';", 'testing/f.ts': "import { x } from '../a/x';" }, []],
  ])('%s', (_name, files, edges) => {
    const out = graph(files);
    expect(out.edges).toEqual(edges);
    expect(out.status).toBe(0);
  });

  it('fails on a cycle of production imports and names it', () => {
    const out = graph({ 'a/x.ts': "import { y } from '../b';", 'b/index.ts': "import type { X } from '../a/x';" });
    expect(out.status).toBe(1);
    expect(out.stderr).toContain('cycle: a -> b -> a');
  });

  it.each<[string, Record<string, string>, string[], number]>([
    [
      "a plugin's page API on the shell glue",
      { '/plugins/ads/api/index.ts': "import { invoke } from '../../../web/platform';", 'platform/index.ts': '' },
      ['plugins/ads/api -> platform'],
      0,
    ],
    [
      'a cycle through a plugin API',
      { '/plugins/ads/api/index.ts': "import { invoke } from '../../../web/ui';", 'ui/index.ts': "import { x } from '../../plugins/ads/api';" },
      ['plugins/ads/api -> ui', 'ui -> plugins/ads/api'],
      1,
    ],
    ['a plugin folder without an api folder', { '/plugins/ads/src/x.ts': "import { y } from '../../../web/ui';", 'ui/index.ts': '' }, [], 0],
  ])('%s', (_name, files, edges, status) => {
    const out = graph(files);
    expect(out.edges).toEqual(edges);
    expect(out.status).toBe(status);
  });

  it('finds no cycle in the production imports of web/ and the plugins\' page APIs', () => {
    const run = spawnSync(process.execPath, [script], { encoding: 'utf8' });
    expect(run.stderr).toBe('');
    expect(run.status).toBe(0);
  });

  it('lists test edges apart with --with-tests and does not count them as a cycle', () => {
    const out = graph({ 'a/x.ts': "import { f } from '../testing/f';", 'a/x.test.ts': '', 'testing/f.ts': "import { x } from '../a/x';" }, '--with-tests');
    expect(out.edges).toEqual(['a -> testing', 'testing -> a  (tests)']);
    expect(out.status).toBe(0);
  });
});
