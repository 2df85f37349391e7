import { createServer, type Server } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import type { AddressInfo } from 'node:net';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** Origin serving the built page at / and the benchmark fixture at /bench/. */
    playbackServerUrl: string;
  }
}

const repoRoot = resolve(import.meta.dirname, '../../..');

const mimeTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.mp3': 'audio/mpeg',
  '.ico': 'image/x-icon',
  '.ttf': 'font/ttf',
  '.hdr': 'application/octet-stream',
};

/** Serves a directory's files; a missing file is a 404, as on the host. */
function serveDirectory(root: string, path: string, response: import('node:http').ServerResponse): void {
  const file = normalize(join(root, path.endsWith('/') ? `${path}index.html` : path));
  if (!file.startsWith(root)) {
    response.writeHead(403).end();
    return;
  }
  readFile(file).then(
    (body) => response.writeHead(200, { 'content-type': mimeTypes[extname(file)] ?? 'application/octet-stream' }).end(body),
    () => response.writeHead(404).end(),
  );
}

// The page is built once per run into a temporary directory (dist/ belongs to
// the project build), together with the small benchmark page of this folder.
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const pageDir = await mkdtemp(join(tmpdir(), 'velvor-playback-page-'));
  const benchDir = await mkdtemp(join(tmpdir(), 'velvor-playback-bench-'));
  await build({
    configFile: join(repoRoot, 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir: pageDir, emptyOutDir: true },
  });
  await build({
    configFile: false,
    root: join(import.meta.dirname, 'fixtures'),
    base: './',
    logLevel: 'warn',
    publicDir: false,
    build: { outDir: benchDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  });

  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    if (path.startsWith('/bench/')) serveDirectory(benchDir, path.slice('/bench'.length), response);
    else serveDirectory(pageDir, path, response);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  project.provide('playbackServerUrl', `http://127.0.0.1:${port}`);

  return async () => {
    await new Promise<void>((done) => server.close(() => done()));
    await rm(pageDir, { recursive: true, force: true });
    await rm(benchDir, { recursive: true, force: true });
  };
}
