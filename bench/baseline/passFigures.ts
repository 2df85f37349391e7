// Per-pass times in a benchmark build of the page (every pass waits for the
// GPU), also in full-screen copies; with another revision's page beside this
// tree's, both drawn in turn, and their ratios.

import { execFileSync } from 'node:child_process';
import { mkdir, rm } from 'node:fs/promises';
import { join } from 'node:path';
import { repoRoot } from '../../harness/paths';
import { ShowCapture } from '../../harness/showCapture';
import { sampleFrames } from './frameSamples';
import { log, median, ms, type Row } from './table';

/** Sizes of the per-pass benchmark. */
export const SIZES = [
  [480, 270],
  [960, 540],
] as const;

/**
 * The show's benchmark page (its pass timings published) from `root`'s
 * sources, loaded at one size: built in mode 'benchmark' every pass waits for
 * the GPU, in mode 'production' none does, as in the page itself.
 */
export function openShowBench(root: string, width: number, height: number, mode: 'benchmark' | 'production' = 'benchmark'): Promise<ShowCapture> {
  return ShowCapture.open({
    width,
    height,
    build: { mode, entryRoot: join(root, 'bench/show') },
    log,
  });
}

/** "12.3 ms (2.2 copies)": a time and its multiple of one full-screen copy's. */
const inCopies = (time: number, copy: number) => `${ms(time)} (${(time / copy).toFixed(time / copy < 10 ? 2 : 0)} copies)`;

/**
 * Per-pass medians at each size, each also in units of the "IBL Diffuse
 * output" pass (one full-screen texture copy) of the same run, which carries
 * over between machines. With `other`, the benchmark build of another source
 * tree runs beside this one, frame by frame, and each row gives both and the
 * ratio of this tree's time to the other's.
 */
export async function measurePasses(sizes: readonly (readonly [number, number])[], other?: { root: string; name: string }): Promise<Row[]> {
  const rows: Row[] = [];
  for (const [width, height] of sizes) {
    log(`chromium: loading the benchmark build at ${width} x ${height}`);
    const captures = [await openShowBench(repoRoot, width, height)];
    try {
      if (other) captures.push(await openShowBench(other.root, width, height));
      const samples = await sampleFrames(...captures);
      const figures = samples.map((frames) => {
        const names = Object.keys(frames[0].passes ?? {});
        const byFigure = new Map(names.map((name) => [`pass ${name}`, median(frames.map((f) => f.passes![name]))]));
        const rest = frames.map((f) => f.total - Object.values(f.passes!).reduce((a, b) => a + b, 0));
        // The text layer shares its name with the geometry pass, whose time replaces its own.
        byFigure.set('text layer, ACES output and the rest of the frame', median(rest));
        byFigure.set('whole frame, every pass finished,', median(frames.map((f) => f.total)));
        return byFigure;
      });
      const counts = samples.map((frames) => ({
        calls: median(frames.map((f) => f.calls)),
        triangles: median(frames.map((f) => f.triangles)),
      }));
      for (const [figure, key] of [['draw calls per frame', 'calls'], ['triangles per frame', 'triangles']] as const) {
        const ours = counts[0][key];
        let value = ours.toLocaleString('en');
        if (other) value += `; ${other.name}: ${counts[1][key].toLocaleString('en')}; ratio ${(ours / counts[1][key]).toFixed(3)}`;
        rows.push({ figure: `${figure} at ${width} x ${height} (median)`, value });
      }
      const copy = figures.map((byFigure) => byFigure.get('pass IBL Diffuse output') ?? Number.NaN);
      for (const [figure, time] of figures[0]) {
        let value = inCopies(time, copy[0]);
        if (other) {
          const theirs = figures[1].get(figure);
          value +=
            theirs === undefined
              ? `; ${other.name}: none`
              : `; ${other.name}: ${inCopies(theirs, copy[1])}; ratio ${(time / theirs).toFixed(3)}`;
        }
        rows.push({ figure: `${figure} at ${width} x ${height} (median)`, value });
      }
    } finally {
      for (const capture of captures) await capture.close();
    }
  }
  return rows;
}

/**
 * The page's sources at a git revision, unpacked into the work tree (under
 * an ignored build- folder, so that its imports find this tree's packages).
 */
export async function sourcesAt(revision: string): Promise<{ root: string; name: string; remove(): Promise<void> }> {
  const commit = execFileSync('git', ['rev-parse', '--short', `${revision}^{commit}`], { cwd: repoRoot, encoding: 'utf8' }).trim();
  const root = join(repoRoot, `build-vs-${commit}`);
  await rm(root, { recursive: true, force: true });
  await mkdir(root, { recursive: true });
  execFileSync('sh', ['-c', `git archive ${commit} page bench/show | tar -x -C "${root}"`], { cwd: repoRoot });
  return { root, name: commit, remove: () => rm(root, { recursive: true, force: true }) };
}
