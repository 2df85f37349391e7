// Builds the page from its sources into a directory of its own (dist/ belongs
// to the project build), as the show or around another entry document.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import { repoRoot } from './paths';

export interface PageBuild {
  dir: string;
  remove(): Promise<void>;
}

export interface PageBuildOptions {
  /** 'benchmark' makes every pipeline pass wait for the GPU before its time ends. */
  mode?: 'production' | 'benchmark';
  /**
   * A folder holding an index.html that replaces the page's own entry
   * document (its script may import the page's modules).
   */
  entryRoot?: string;
  /** With `entryRoot`: whether the page's media are copied beside it, as for the page. Default true. */
  media?: boolean;
}

/** Builds the page (or a page around `entryRoot`) into a temporary directory. */
export async function buildPage(options: PageBuildOptions = {}): Promise<PageBuild> {
  const dir = await mkdtemp(join(tmpdir(), 'velvor-page-'));
  const mode = options.mode ?? 'production';
  if (options.entryRoot) {
    await build({
      configFile: false,
      root: options.entryRoot,
      base: './',
      mode,
      logLevel: 'warn',
      publicDir: options.media === false ? false : join(repoRoot, 'page/public'),
      build: { outDir: dir, emptyOutDir: true, assetsInlineLimit: 0, chunkSizeWarningLimit: 4096 },
    });
  } else {
    await build({
      configFile: join(repoRoot, 'vite.config.ts'),
      root: join(repoRoot, 'page'),
      mode,
      logLevel: 'warn',
      build: { outDir: dir, emptyOutDir: true },
    });
  }
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
