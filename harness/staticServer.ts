// A plain HTTP server on 127.0.0.1 for built pages: each folder is served
// under its own address path, every address relative to the entry document
// resolves as it does on the host, and a missing file is a 404.
import { createServer, type Server } from 'node:http';
import { readFile } from 'node:fs/promises';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize, resolve } from 'node:path';

const mimeTypes: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.mp3': 'audio/mpeg',
  '.ico': 'image/x-icon',
  '.ttf': 'font/ttf',
  '.hdr': 'application/octet-stream',
};

export interface StaticServer {
  /** http://127.0.0.1:<port>, without a closing slash. */
  origin: string;
  close(): Promise<void>;
}

/**
 * Serves each folder of `folders` under its address path ("/", "/bench/"; the
 * longest that fits a request wins); an address ending in "/" is its folder's
 * index.html. `onRequest` hears every requested path.
 */
export async function serveFolders(folders: Record<string, string>, onRequest?: (path: string) => void): Promise<StaticServer> {
  const mounts = Object.entries(folders)
    .map(([prefix, folder]) => ({ prefix, root: resolve(folder) }))
    .sort((a, b) => b.prefix.length - a.prefix.length);
  const server: Server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? '/', 'http://localhost').pathname);
    onRequest?.(path);
    const mount = mounts.find(({ prefix }) => path.startsWith(prefix));
    if (!mount) {
      response.writeHead(404).end();
      return;
    }
    const rest = path.slice(mount.prefix.length);
    const file = normalize(join(mount.root, rest === '' || rest.endsWith('/') ? `${rest}index.html` : rest));
    if (!file.startsWith(mount.root)) {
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
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((done) => server.close(() => done())),
  };
}
