import { join } from 'node:path';
import type { TestProject } from 'vitest/node';
import { buildPage } from '../../../harness/pageBuild';
import { serveFolders } from '../../../harness/staticServer';

declare module 'vitest' {
  export interface ProvidedContext {
    /** Origin serving the built page at / and the benchmark fixture at /bench/. */
    playbackServerUrl: string;
  }
}

// The page is built once per run into a temporary directory, together with
// the small benchmark page of this folder.
export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const page = await buildPage();
  const bench = await buildPage({ entryRoot: join(import.meta.dirname, 'fixtures'), media: false });
  const server = await serveFolders({ '/': page.dir, '/bench/': bench.dir });
  project.provide('playbackServerUrl', server.origin);

  return async () => {
    await server.close();
    await page.remove();
    await bench.remove();
  };
}
