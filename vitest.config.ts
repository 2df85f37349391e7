import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['page/**/*.test.ts', 'tools/**/*.test.ts'],
    environment: 'node',
  },
});
