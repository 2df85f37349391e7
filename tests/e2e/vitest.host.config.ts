import { defineConfig } from 'vitest/config';

// The real executables under a virtual X display (the caller runs this under
// xvfb-run); one window at a time, so files run one after another.
export default defineConfig({
  test: {
    include: ['tests/e2e/host/**/*.test.ts'],
    environment: 'node',
    fileParallelism: false,
    testTimeout: 240_000,
    hookTimeout: 60_000,
  },
});
