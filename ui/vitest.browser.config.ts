import { defineConfig } from 'vitest/config';

// The browser suite: playwright-core and Chromium against the loopback test host.
// Needs TREVAMORIX_BUILD_DIR (scripts/test-all sets it); each file runs in its own
// process with one browser, two files at a time.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.browser.ts'],
    environment: 'node',
    pool: 'forks',
    maxWorkers: 2,
    testTimeout: 30000,
    hookTimeout: 30000,
  },
});
