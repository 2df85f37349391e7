// The main thread's time per frame of this tree's page, and with another
// revision's page beside it, drawn in turn, so that their ratio holds
// however busy the machine is. The time of one frame moves a lot from run
// to run, so every pose is drawn several times.

import { repoRoot } from '../../harness/paths';
import { sampleFrames, type FrameSample } from './frameSamples';
import { openShowBench } from './passFigures';
import { log, median, ms, type Row } from './table';

/** Rounds over the six poses. */
const ROUNDS = 5;

/** Median main-thread time per frame at `size`, over ROUNDS rounds of the six poses; with `other`, beside it. */
export async function measureMainThread(size: readonly [number, number], other?: { root: string; name: string }): Promise<Row[]> {
  const [width, height] = size;
  log(`chromium: loading the page at ${width} x ${height} for the main thread`);
  const captures = [await openShowBench(repoRoot, width, height, 'production')];
  try {
    if (other) captures.push(await openShowBench(other.root, width, height, 'production'));
    const samples: FrameSample[][] = captures.map(() => []);
    for (let round = 0; round < ROUNDS; round++) {
      const drawn = await sampleFrames(...captures);
      drawn.forEach((frames, i) => samples[i].push(...frames));
    }
    const [ours, theirs] = samples.map((frames) => median(frames.map((f) => f.mainThread)));
    let value = `${ms(ours)} (${samples[0].length} frames)`;
    if (other) value += `; ${other.name}: ${ms(theirs)}; ratio ${(ours / theirs).toFixed(3)}`;
    return [{ figure: `main-thread time per frame at ${width} x ${height} (median)`, value }];
  } finally {
    for (const capture of captures) await capture.close();
  }
}
