import { defineConfig } from 'vitest/config';

// Tools that drive the page without asserting much, run by hand; `make test` does not run them.
// Run: cd ui && TREVAMORIX_BUILD_DIR=$PWD/../build npx vitest run --config tests/browser/tooling/vitest.config.ts
export default defineConfig({
  test: {
    include: ['tests/browser/tooling/**/*.tool.ts'],
    environment: 'node',
    testTimeout: 900000,
    hookTimeout: 300000,
    pool: 'forks',
  },
});
