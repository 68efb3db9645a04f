import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/**/*.test.{ts,tsx}'],
    environment: 'node',
    // Heavy cases (megabytes of Base64, a ZIP bomb) take a few seconds alone and many times
    // that on a loaded build machine.
    testTimeout: 60000,
  },
});
