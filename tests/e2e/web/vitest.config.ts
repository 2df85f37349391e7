import { defineConfig } from 'vitest/config';

// The built web page (make web) served over HTTP to headless chromium: one
// full start-up of the show, slow under SwiftShader.
export default defineConfig({
  test: {
    include: ['tests/e2e/web/**/*.test.ts'],
    environment: 'node',
    testTimeout: 900_000,
    hookTimeout: 120_000,
  },
});
