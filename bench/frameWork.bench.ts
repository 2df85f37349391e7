// The main thread's per-frame work of the light-volume and geometry passes in
// Node, on the show's city at the baseline's six poses: the per-instance
// visibility of the static meshes (culling, stand-in choice, compaction) and
// the light tile lists.
//   npx vitest bench --run --project unit bench/frameWork.bench.ts
// Each benchmark also prints the median per frame ("median <name>: … ms"),
// timed as this process's CPU time, which a busy machine disturbs less than
// the clock on the wall.
import { LoadingManager, type InstancedMesh, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { bench, describe } from 'vitest';
import { cityWorldLinks, populateWorld } from '../page/city/populateWorld';
import { SeededRandom } from '../page/city/seededRandom';
import { applyCameraPath, cameraPathKeys } from '../page/playback/cameraPath';
import { buildVectorTrack } from '../page/playback/keyframeTrack';
import { MainCamera } from '../page/playback/mainCamera';
import { TICKER_STEP, WORLD_STEP } from '../page/playback/showFacts';
import { World } from '../page/playback/world';
import { InstanceCulling } from '../page/render/gbuffer/instanceCulling';
import { InstanceVisibility, type StandInView } from '../page/render/gbuffer/instanceVisibility';
import { LightTiles } from '../page/render/lights/lightTiles';
import { StandInMaterial, type StandInShape } from '../page/render/gbuffer/standIn';

/** Median of `values`. */
function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length / 2;
  return sorted.length % 2 === 1 ? sorted[Math.floor(middle)] : (sorted[middle - 1] + sorted[middle]) / 2;
}

const WIDTH = 480;
const HEIGHT = 270;
const FRAME_TIMES = [5, 15, 25, 35, 45, 55];

const random = new SeededRandom();
Math.random = () => random.next();
const camera = new MainCamera(WIDTH / HEIGHT);
const world = (() => {
  const { log, warn } = console;
  console.log = console.warn = () => {};
  try {
    const created = new World({} as WebGLRenderer, camera, {} as ISheet, new LoadingManager(), cityWorldLinks);
    populateWorld(created);
    return created;
  } finally {
    Object.assign(console, { log, warn });
  }
})();

// The static meshes as the geometry pass finds them.
const visibilities: InstanceVisibility[] = [];
world.scene.updateMatrixWorld();
world.scene.traverse((node) => {
  const mesh = node as InstancedMesh;
  if (!mesh.isInstancedMesh || node.userData.staticInstances !== true) return;
  const shape = (mesh.userData.standInShape as StandInShape | undefined) ?? null;
  const standIns = (mesh.material as { standIns?: Partial<Record<StandInShape, StandInMaterial>> }).standIns;
  const material = shape !== null ? (standIns?.[shape] ?? null) : null;
  visibilities.push(new InstanceVisibility(mesh, material !== null ? shape : null, material));
});
const lightSets = world.lights.children.filter((child) => (child as InstancedMesh).isInstancedMesh) as InstancedMesh[];

// The poses, with the cars where the ticker has moved them by then.
const positionTrack = buildVectorTrack(cameraPathKeys('position'));
const targetTrack = buildVectorTrack(cameraPathKeys('target'));
interface Pose {
  time: number;
  view: StandInView;
  culling: InstanceCulling;
  camera: MainCamera;
  /** The light sets' instance matrices at that time (the car lights move). */
  lightMatrices: Float32Array[];
}
let updates = 0;
const poses: Pose[] = [];
for (const time of FRAME_TIMES) {
  for (const wanted = Math.round(time / TICKER_STEP); updates < wanted; updates++) world.update(WORLD_STEP);
  applyCameraPath(positionTrack, targetTrack, camera, time);
  camera.updateMatrixWorld();
  const culling = new InstanceCulling();
  culling.setCamera(camera);
  const p = camera.projectionMatrix.elements;
  poses.push({
    time,
    culling,
    camera: camera.clone(),
    lightMatrices: lightSets.map((set) => Float32Array.from(set.instanceMatrix.array)),
    view: {
      view: camera.matrixWorldInverse.clone(),
      projection: camera.projectionMatrix.clone(),
      focalPixels: 0.5 * Math.max(p[0] * WIDTH, p[5] * HEIGHT),
      near: camera.near,
      width: WIDTH,
      height: HEIGHT,
    },
  });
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
      // Not part of the frame: the ticker moves the car lights. Only a set
      // that moved is flagged, as the traffic does: the lamps stay cached.
      (pose) =>
        lightSets.forEach((set, i) => {
          const matrices = set.instanceMatrix.array as Float32Array;
          const wanted = pose.lightMatrices[i];
          if (matrices.every((value, j) => value === wanted[j])) return;
          matrices.set(wanted);
          set.instanceMatrix.needsUpdate = true;
        }),
    ),
    { time: 3000, warmupTime: 500, ...report('light tiles', tileTimes, { what: 'tile entries', values: tileEntries }) },
  );
});
