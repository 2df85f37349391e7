import { defineConfig } from 'vitest/config';

// Browser tests of the page's start-up and frame loop: headless chromium with
// SwiftShader loads the built page. VELVOR_PLAYBACK_BENCH=1 also prints the
// main-thread timings of the frame callback and the world update.
export default defineConfig({
  test: {
    include: ['tests/e2e/playback/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/e2e/playback/globalSetup.ts'],
    fileParallelism: false,
    testTimeout: 360_000,
    hookTimeout: 120_000,
  },
});
