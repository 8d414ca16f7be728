import { defineConfig } from 'vitest/config';

// Figures measured in the real browser over the real core (bench/*.figures.ts): printed, never asserted.
export default defineConfig({
  test: {
    include: ['bench/**/*.figures.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 300_000,
    hookTimeout: 60_000,
  },
});
