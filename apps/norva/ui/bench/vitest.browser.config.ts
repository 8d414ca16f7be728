import { defineConfig } from 'vitest/config';

// The ribbon's browser figures: the built page in headless Chromium over the page host, as the e2e tests run it.
export default defineConfig({
  test: {
    include: ['bench/**/*.browser.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 60_000,
  },
});
