import { createServer as createHttpServer, type Server } from 'node:http';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { AddressInfo } from 'node:net';
import { createServer as createViteServer } from 'vite';
import type { TestProject } from 'vitest/node';
import { repoRoot } from '../../../harness/paths';

declare module 'vitest' {
  export interface ProvidedContext {
    /** Origin of the fixture server, e.g. http://127.0.0.1:40123 */
    gpuServerUrl: string;
  }
}

/** The blank document every fixture page starts from; fixtures add their own canvas. */
const fixtureDocument = `<!doctype html>
<html><head><meta charset="utf-8"><title>gpu fixture</title></head>
<body style="margin:0;background:#000"></body></html>`;

// One Vite dev server per run serves the page's modules and the fixtures as
// ES modules, transformed on request, from a random port on 127.0.0.1.
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const cacheDir = await mkdtemp(join(tmpdir(), 'velvor-gpu-vite-'));
  const vite = await createViteServer({
    configFile: false,
    root: repoRoot,
    mode: process.env.VELVOR_GPU_BENCH === '1' ? 'benchmark' : 'test',
    cacheDir,
    logLevel: 'warn',
    clearScreen: false,
    publicDir: false,
    appType: 'custom',
    server: { middlewareMode: true, hmr: false, ws: false, fs: { allow: [repoRoot, cacheDir] } },
    // Bundle the dependencies up front so that no page reloads mid-test.
    optimizeDeps: { noDiscovery: true, include: ['three', '@theatre/core', 'troika-three-text'] },
  });

  const http: Server = createHttpServer((request, response) => {
    if (request.url === '/') {
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(fixtureDocument);
      return;
    }
    if (request.url === '/favicon.ico') {
      response.writeHead(204);
      response.end();
      return;
    }
    vite.middlewares(request, response);
  });
  await new Promise<void>((done) => http.listen(0, '127.0.0.1', done));
  const { port } = http.address() as AddressInfo;
  project.provide('gpuServerUrl', `http://127.0.0.1:${port}`);

  return async () => {
    await new Promise<void>((done) => http.close(() => done()));
    await vite.close();
    await rm(cacheDir, { recursive: true, force: true });
  };
}
