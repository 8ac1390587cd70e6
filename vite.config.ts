import { readdirSync, readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { defineConfig, type Plugin } from 'vite';

// Demo packages are fetched by fixed names under ./demo/, so they are copied
// as they are, without a content tag.
function demoPackages(): Plugin {
  const dir = join(import.meta.dirname, 'web/assets/demo');
  return {
    name: 'brevino-demo-packages',
    apply: 'build',
    generateBundle() {
      if (!existsSync(dir)) return;
      for (const name of readdirSync(dir).filter((n) => n.endsWith('.brevpack')).sort()) {
        this.emitFile({ type: 'asset', fileName: `demo/${name}`, source: readFileSync(join(dir, name)) });
      }
    },
  };
}

// The build output becomes the asset table compiled into the executable, so
// every file keeps a stable, content-tagged name and nothing is inlined.
export default defineConfig({
  root: 'web',
  base: './',
  publicDir: false,
  plugins: [demoPackages()],
  // The workers (package reader, recording): script assets of our own origin, hashed
  // into the page's policy like the others.
  worker: { format: 'es' },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: false,
    target: 'es2022',
    reportCompressedSize: false,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/index-[hash].js',
        chunkFileNames: 'assets/index-[hash].js',
        // The single stylesheet is named after the entry, like the scripts.
        assetFileNames: (info) =>
          (info.names ?? []).some((n) => n.endsWith('.css'))
            ? 'assets/index-[hash][extname]'
            : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
