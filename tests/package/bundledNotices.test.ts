// Every third-party package whose code ends up in the page script (and so in
// the executable's page store) has its notice in the package's copyright
// file, under its own licence; and the file names no package that is not
// there. Packages bundled inside a package's own build are found through
// that build's source map.

import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { build, type Plugin } from 'vite';
import { beforeAll, describe, expect, it } from 'vitest';

const repoRoot = resolve(import.meta.dirname, '../..');

/** "three" of ".../node_modules/three/build/x.js", "@theatre/core" of ".../node_modules/@theatre/core/...". */
function packageOf(path: string): string | undefined {
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) return undefined;
  const parts = path.slice(at + 'node_modules/'.length).split('/');
  return parts[0].startsWith('@') ? `${parts[0]}/${parts[1]}` : parts[0];
}

/** The packages named by the sources of the source map a bundled file points to, if any. */
function packagesInsideOf(file: string): string[] {
  if (!existsSync(file)) return [];
  const link = readFileSync(file, 'utf8').match(/\/\/# sourceMappingURL=([^\s]+\.map)\s*$/);
  const map = link && join(dirname(file), link[1]);
  if (!map || !existsSync(map)) return [];
  const sources = (JSON.parse(readFileSync(map, 'utf8')) as { sources: string[] }).sources;
  return sources.map(packageOf).filter((name): name is string => name !== undefined);
}

interface Stanza {
  files: string[];
  license: string;
}

/** The Files stanzas of a DEP-5 copyright file. */
function filesStanzas(text: string): Stanza[] {
  return text
    .split(/\n\s*\n/)
    .filter((paragraph) => paragraph.startsWith('Files:'))
    .map((paragraph) => {
      const field = (name: string) => paragraph.match(new RegExp(`^${name}:((?:.*)(?:\\n .*)*)`, 'm'))?.[1] ?? '';
      return { files: field('Files').split(/\s+/).filter(Boolean), license: field('License').trim().split('\n')[0] };
    });
}

const npmToDebian: Record<string, string> = { MIT: 'Expat', 'Apache-2.0': 'Apache-2.0' };

describe('the copyright file and the page bundle', () => {
  const bundled = new Set<string>();
  const stanzas = filesStanzas(readFileSync(join(repoRoot, 'packaging/copyright'), 'utf8'));

  beforeAll(async () => {
    const recordModules: Plugin = {
      name: 'record-modules',
      generateBundle(_, bundle) {
        for (const chunk of Object.values(bundle)) {
          if (chunk.type !== 'chunk') continue;
          for (const id of Object.keys(chunk.modules)) {
            // Vite's own helpers are virtual modules: "\0vite/preload-helper.js".
            const name = id.startsWith('\0vite/') ? 'vite' : packageOf(id);
            if (!name) continue;
            bundled.add(name);
            for (const inner of packagesInsideOf(id.split('?')[0])) bundled.add(inner);
          }
        }
      },
    };
    await build({
      configFile: join(repoRoot, 'vite.config.ts'),
      logLevel: 'warn',
      plugins: [recordModules],
      build: { write: false },
    });
  }, 300_000);

  it('finds the libraries the page is known to bundle', () => {
    for (const name of ['three', 'troika-three-text', '@theatre/core', 'lodash-es']) expect(bundled).toContain(name);
  });

  it('names each bundled package under its licence, and nothing else', () => {
    const listed = new Map<string, string>();
    for (const stanza of stanzas) {
      for (const pattern of stanza.files) {
        const name = pattern.match(/^node_modules\/(.+)\/\*$/)?.[1];
        if (name) listed.set(name, stanza.license);
      }
    }
    expect([...listed.keys()].sort()).toEqual([...bundled].sort());
    for (const name of bundled) {
      const manifest = join(repoRoot, 'node_modules', name, 'package.json');
      if (!existsSync(manifest)) continue;  // bundled inside another package's build
      const license = (JSON.parse(readFileSync(manifest, 'utf8')) as { license: string }).license;
      expect(listed.get(name), name).toBe(npmToDebian[license] ?? license);
    }
  });
});
