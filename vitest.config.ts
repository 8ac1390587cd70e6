import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['web/**/*.test.ts', 'web/**/*.test.tsx', 'plugins/placard/api/**/*.test.ts', 'tools/**/*.test.ts'],
    environment: 'node',
    // Property tests loop over many random cases; a busy two-core machine needs headroom.
    testTimeout: 60_000,
  },
});
