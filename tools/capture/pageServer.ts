// Builds the page from its sources into a directory of its own and serves a
// built page over HTTP on 127.0.0.1, so that a browser loads it as the host's
// web view does: every address relative to the entry document.

import { createServer, type Server, type ServerResponse } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { build } from 'vite';

export const repoRoot = resolve(import.meta.dirname, '../..');

const mimeTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.mp3': 'audio/mpeg',
  '.ico': 'image/png',
  '.ttf': 'font/ttf',
  '.hdr': 'application/octet-stream',
};

export interface PageBuild {
  dir: string;
  remove(): Promise<void>;
}

export interface PageBuildOptions {
  /** 'benchmark' makes every pipeline pass wait for the GPU before its time ends. */
  mode?: 'production' | 'benchmark';
  /**
   * A folder holding an index.html that replaces the page's own entry
   * document (its script may import the page's modules); the page's media
   * are copied beside it as for the page.
   */
  entryRoot?: string;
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
      publicDir: join(repoRoot, 'page/public'),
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

export interface PageServer {
  url: string;
  close(): Promise<void>;
}

/** Serves the files of `root`; a missing file is a 404. */
export async function servePage(root: string): Promise<PageServer> {
  const base = resolve(root);
  const server: Server = createServer((request, response: ServerResponse) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    const file = normalize(join(base, path.endsWith('/') ? `${path}index.html` : path));
    if (!file.startsWith(base)) {
      response.writeHead(403).end();
      return;
    }
    readFile(file).then(
      (body) => response.writeHead(200, { 'content-type': mimeTypes[extname(file)] ?? 'application/octet-stream' }).end(body),
      () => response.writeHead(404).end(),
    );
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}/`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
