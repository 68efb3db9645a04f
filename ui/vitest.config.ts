import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/**/*.test.{ts,tsx}'],
    environment: 'node',
    setupFiles: ['tests/helpers/removeTempDirs.ts'],
    // Heavy cases (megabytes of Base64, a ZIP bomb) take a few seconds alone and many times
    // that on a loaded build machine.
    testTimeout: 60000,
    // Suites that first build their workbooks with Python wait for it in a hook.
    hookTimeout: 60000,
  },
});
