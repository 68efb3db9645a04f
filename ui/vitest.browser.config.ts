import { defineConfig } from 'vitest/config';

// The browser suite: playwright-core and Chromium against the loopback test host.
// Needs TREVAMORIX_BUILD_DIR (scripts/test-all sets it); each file runs in its own
// process with one browser, two files at a time.
export default defineConfig({
  test: {
    include: ['tests/browser/**/*.browser.ts'],
    environment: 'node',
    setupFiles: ['tests/browser/harness/ownTempFolder.ts', 'tests/helpers/removeTempDirs.ts'],
    pool: 'forks',
    maxWorkers: 2,
    // A guard against hangs, not a speed limit: on a loaded machine a test that drives the
    // page through many steps takes several times its usual half minute.
    testTimeout: 90000,
    hookTimeout: 60000,
  },
});
