// The main thread's per-frame work of the light-volume and geometry passes in
// Node, on the show's city at the baseline's six poses: the per-instance
// visibility of the static meshes (culling, stand-in choice, compaction) and
// the light tile lists.
//   npx vitest bench --run --project unit bench/frameWork.bench.ts
// Each benchmark also prints the median per frame ("median <name>: … ms"),
// timed as this process's CPU time, which a busy machine disturbs less than
// the clock on the wall.
import { bench, describe } from 'vitest';
import { LightTiles } from '../page/render/lights/lightTiles';
import { frameWork, moveLights, WIDTH, HEIGHT, type Pose } from './frameWork/scenario';

const { visibilities, lightSets, poses } = frameWork();

/** Median of `values`. */
function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  return sorted.length % 2 === 1 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
}

/** Milliseconds of CPU time this process has used. */
function cpuTime(): number {
  const { user, system } = process.cpuUsage();
  return (user + system) / 1000;
}

/** Runs `run` at every pose, in turn, timing each call into `times`; `prepare` comes first, untimed. */
function atEveryPose(times: number[], run: (pose: Pose) => void, prepare = (_: Pose): void => {}): () => void {
  return () => {
    for (const pose of poses) {
      prepare(pose);
      const start = cpuTime();
      run(pose);
      times.push(cpuTime() - start);
    }
  };
}

/** Prints the median time per pose once the benchmark has run, and the median of `counts` (what a frame made) if given. */
function report(name: string, times: number[], counts?: { what: string; values: number[] }): { teardown: (task: unknown, mode: string) => void } {
  return {
    teardown: (_: unknown, mode: string) => {
      if (mode === 'run') {
        const made = counts ? `; median ${counts.what} per frame: ${median(counts.values)}` : '';
        console.log(`median ${name}: ${median(times).toPrecision(4)} ms per frame over ${times.length} frames${made}`);
      }
      times.length = 0;
      if (counts) counts.values.length = 0;
    },
  };
}

describe('frame work on the main thread, six poses in turn', () => {
  const visibilityTimes: number[] = [];
  bench(
    `InstanceVisibility.update of ${visibilities.length} static meshes`,
    atEveryPose(visibilityTimes, (pose) => {
      for (const visibility of visibilities) visibility.update(pose.culling, pose.view);
    }),
    { time: 3000, warmupTime: 500, ...report('instance visibility', visibilityTimes) },
  );

  const tiles = new LightTiles(WIDTH, HEIGHT);
  const tileTimes: number[] = [];
  const tileEntries: number[] = [];
  bench(
    `LightTiles.build over ${lightSets.reduce((sum, set) => sum + set.count, 0)} lights`,
    atEveryPose(
      tileTimes,
      (pose) => {
        tiles.build(lightSets, pose.camera, pose.culling);
        tileEntries.push(tiles.entryCount);
      },
      (pose) => moveLights(lightSets, pose),
    ),
    { time: 3000, warmupTime: 500, ...report('light tiles', tileTimes, { what: 'tile entries', values: tileEntries }) },
  );
});
