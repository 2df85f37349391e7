import { defineConfig } from 'vitest/config';

// make video end to end: the full show starts once in headless chromium and
// a short clip is encoded and probed. Start-up alone takes 5-10 minutes here,
// far longer on a busy machine.
export default defineConfig({
  test: {
    include: ['tests/e2e/video/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 3_600_000,
  },
});
