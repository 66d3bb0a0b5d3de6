import { defineConfig } from 'vitest/config';

// The real application in the real engine: one at a time (two cores, software GL), generous
// timeouts, and a screenshot of the display for every failed test (harness/screenshots.ts).
export default defineConfig({
  test: {
    include: ['**/*.e2e.ts'],
    exclude: ['node_modules/**'],
    fileParallelism: false,
    pool: 'forks',
    testTimeout: 240_000,
    hookTimeout: 240_000,
    setupFiles: ['./harness/screenshots.ts'],
    reporters: ['default'],
  },
});
