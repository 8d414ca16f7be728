import { defineConfig } from 'vitest/config';

// The browser tests: one worker, since each test drives a whole Chromium and a native page host.
export default defineConfig({
  test: {
    include: ['e2e/**/*.e2e.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A loaded machine may take a while to paint or answer; a poll waits for it rather than failing.
    expect: { poll: { timeout: 10_000 } },
  },
});
