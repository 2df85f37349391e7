// The main thread's per-frame work (frameWork/scenario.ts) in headless
// chromium's engine rather than Node's, without drawing: this tree's page,
// and with --vs REVISION that revision's page and scenario sources beside
// it, the frames of both pages timed in turn. Prints the medians per frame
// and their ratios.

import { cp } from 'node:fs/promises';
import { join } from 'node:path';
import { build } from 'vite';
import { launchBrowser } from '../harness/browser';
import { repoRoot } from '../harness/paths';
import { serveFolders } from '../harness/staticServer';
import { sourcesAt } from './baseline/passFigures';
import type { FrameWorkWindow } from './frameWork/page/main';
import { median } from './baseline/table';

const USAGE = 'usage: node bench/frameWorkBrowser.mjs [ROUNDS] [--vs REVISION]';
/** Rounds left out at the start: the engine is still compiling. */
const WARM_UP = 3;

export async function main(args: readonly string[]): Promise<number | void> {
  const at = args.indexOf('--vs');
  const revision = at >= 0 ? args[at + 1] : undefined;
  const rest = at >= 0 ? args.filter((_, i) => i !== at && i !== at + 1) : [...args];
  const rounds = rest.length > 0 ? Number(rest[0]) : 20;
  if (!(rounds > WARM_UP) || (at >= 0 && !revision) || rest.length > 1) {
    console.error(USAGE);
    return 2;
  }
  const other = revision ? await sourcesAt(revision) : undefined;
  const pages: { name: string; dir: string }[] = [];
  try {
    if (other) {
      // The other revision's page sources under this tree's benchmark page.
      await cp(join(repoRoot, 'bench/frameWork'), join(other.root, 'bench/frameWork'), { recursive: true });
    }
    for (const { name, root } of [{ name: 'this tree', root: repoRoot }, ...(other ? [other] : [])]) {
      const dir = join(repoRoot, 'build', `frame-work-${pages.length}`);
      await build({
        configFile: false,
        root: join(root, 'bench/frameWork/page'),
        base: './',
        logLevel: 'warn',
        build: { outDir: dir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
      });
      pages.push({ name, dir });
    }
  } finally {
    await other?.remove();
  }

  const server = await serveFolders(Object.fromEntries(pages.map(({ dir }, i) => [`/${i}/`, dir])));
  const browser = await launchBrowser();
  try {
    const loaded = [];
    for (let i = 0; i < pages.length; i++) {
      const page = await browser.context.newPage();
      await page.goto(`${server.origin}/${i}/index.html`);
      await page.waitForFunction(() => (window as unknown as FrameWorkWindow).frameWorkReady === true, null, { timeout: 600_000 });
      loaded.push(page);
    }
    const times = pages.map(() => ({ tiles: [] as number[], visibility: [] as number[] }));
    for (let round = 0; round < rounds; round++) {
      for (let i = 0; i < loaded.length; i++) {
        const frames = await loaded[i].evaluate(() => (window as unknown as FrameWorkWindow).runFrames(6));
        if (round < WARM_UP) continue;
        times[i].tiles.push(...frames.tiles);
        times[i].visibility.push(...frames.visibility);
      }
    }
    for (const key of ['tiles', 'visibility'] as const) {
      const label = key === 'tiles' ? 'light tile lists' : 'instance visibility';
      let line = `${label}: ${median(times[0][key]).toFixed(2)} ms per frame (median of ${times[0][key].length})`;
      if (other) {
        const theirs = median(times[1][key]);
        line += `; ${other.name}: ${theirs.toFixed(2)} ms; ratio ${(median(times[0][key]) / theirs).toFixed(3)}`;
      }
      console.log(line);
    }
  } finally {
    await browser.close();
    await server.close();
  }
}
