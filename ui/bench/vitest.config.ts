import { defineConfig } from 'vitest/config';

// Benchmarks print figures and assert nothing; `make test` does not run them.
// Run: cd ui && npx vitest run --config bench/vitest.config.ts
export default defineConfig({
  test: {
    include: ['bench/**/*.bench.test.ts'],
    environment: 'node',
    setupFiles: ['tests/helpers/removeTempDirs.ts'],
    testTimeout: 600000,
    pool: 'forks',
  },
});
