import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['page/**/*.test.ts', 'tools/**/*.test.ts', 'tests/host/**/*.test.ts', 'tests/package/**/*.test.ts', 'harness/**/*.test.ts'],
    environment: 'node',
  },
});
