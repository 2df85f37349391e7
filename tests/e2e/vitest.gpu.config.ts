import { defineConfig } from 'vitest/config';

// GPU tests: headless chromium with SwiftShader draws the page's own modules
// into real targets (see gpu/harness.ts). SwiftShader is CPU-bound, so the
// files run one after another. VELVOR_GPU_BENCH=1 runs the benchmarks
// (gpu/**/*.bench.ts) instead, against a benchmark build of the modules.
const bench = process.env.VELVOR_GPU_BENCH === '1';

export default defineConfig({
  test: {
    include: [bench ? 'tests/e2e/gpu/**/*.bench.ts' : 'tests/e2e/gpu/**/*.test.ts'],
    environment: 'node',
    globalSetup: ['tests/e2e/gpu/globalSetup.ts'],
    fileParallelism: false,
    testTimeout: 120_000,
    hookTimeout: 120_000,
  },
});
