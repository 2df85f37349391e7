import { defineConfig } from 'vite';

// The page is served from the host's embedded store under its own origin,
// so every address is relative and the output lands in dist/ at the root.
export default defineConfig({
  root: 'page',
  base: './',
  publicDir: 'public',
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 4096,
  },
});
