import { defineConfig } from 'vitest/config';

// The whole show as a viewer sees it: the real executable under a virtual X
// display (showHost, run under xvfb-run) and picture checks on frames of the
// deterministic capture in headless chromium (pictures). Each file starts the
// full show once; they run one after another.
export default defineConfig({
  test: {
    include: ['tests/e2e/show/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 900_000,
  },
});
