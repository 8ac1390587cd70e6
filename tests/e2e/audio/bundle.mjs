// Bundles a TypeScript entry into one classic script for the page driver:
// the driver runs a script as the body of an async function, so the bundle
// defines a global and the caller appends the `return await ...` line.
// Assets (the samples) are inlined, since a driver script has no asset folder.
// usage: node tests/e2e/audio/bundle.mjs ENTRY.ts GLOBAL_NAME OUT.js
import { build } from 'vite';
import { basename, dirname, resolve } from 'node:path';

const [entry, name, out] = process.argv.slice(2);
if (!entry || !name || !out) {
  console.error('usage: bundle.mjs ENTRY GLOBAL OUT');
  process.exit(64);
}
await build({
  configFile: false,
  logLevel: 'error',
  root: resolve(dirname(entry)),
  // A classic script has no module URL; any absolute base does for the inlined data.
  define: { 'import.meta.url': JSON.stringify('file:///brevino-e2e-bundle.js') },
  build: {
    outDir: resolve(dirname(out)),
    emptyOutDir: false,
    assetsInlineLimit: Number.MAX_SAFE_INTEGER,
    minify: false,
    target: 'es2022',
    reportCompressedSize: false,
    lib: { entry: resolve(entry), name, formats: ['iife'], fileName: () => basename(out) },
  },
});
