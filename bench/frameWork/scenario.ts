// The main thread's per-frame work of the geometry and light-volume passes,
// set up without a renderer: the show's city, its static meshes' instance
// visibility, its light sets, and the baseline's six poses with the cars
// where the ticker has moved them by then. Node's benchmark and the browser
// page of the same work share it.
import { LoadingManager, type InstancedMesh, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { cityWorldLinks, populateWorld } from '../../page/city/populateWorld';
import { SeededRandom } from '../../page/city/seededRandom';
import { applyCameraPath, cameraPathKeys } from '../../page/playback/cameraPath';
import { buildVectorTrack } from '../../page/playback/keyframeTrack';
import { MainCamera } from '../../page/playback/mainCamera';
import { TICKER_STEP, WORLD_STEP } from '../../page/playback/showFacts';
import { World } from '../../page/playback/world';
import { InstanceCulling } from '../../page/render/gbuffer/instanceCulling';
import { InstanceVisibility, type StandInView } from '../../page/render/gbuffer/instanceVisibility';
import type { StandInMaterial, StandInShape } from '../../page/render/gbuffer/standIn';

export const WIDTH = 480;
export const HEIGHT = 270;
export const FRAME_TIMES = [5, 15, 25, 35, 45, 55];

export interface Pose {
  time: number;
  view: StandInView;
  culling: InstanceCulling;
  camera: MainCamera;
  /** The light sets' instance matrices at that time (the car lights move). */
  lightMatrices: Float32Array[];
}

export interface FrameWork {
  visibilities: InstanceVisibility[];
  lightSets: InstancedMesh[];
  poses: Pose[];
}

/** Builds the city (its log lines silenced) and the poses. */
export function frameWork(): FrameWork {
  const random = new SeededRandom();
  Math.random = () => random.next();
  const camera = new MainCamera(WIDTH / HEIGHT);
  const { log, warn } = console;
  console.log = console.warn = () => {};
  let world: World;
  try {
    world = new World({} as WebGLRenderer, camera, {} as ISheet, new LoadingManager(), cityWorldLinks);
    populateWorld(world);
  } finally {
    Object.assign(console, { log, warn });
  }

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

  const positionTrack = buildVectorTrack(cameraPathKeys('position'));
  const targetTrack = buildVectorTrack(cameraPathKeys('target'));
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
  return { visibilities, lightSets, poses };
}

/**
 * Puts the light sets' instances where they are at `pose`. Not part of the
 * frame: the ticker moves the car lights. Only a set that moved is flagged,
 * as the traffic does: the lamps stay cached.
 */
export function moveLights(lightSets: readonly InstancedMesh[], pose: Pose): void {
  lightSets.forEach((set, i) => {
    const matrices = set.instanceMatrix.array as Float32Array;
    const wanted = pose.lightMatrices[i];
    if (matrices.every((value, j) => value === wanted[j])) return;
    matrices.set(wanted);
    set.instanceMatrix.needsUpdate = true;
  });
}
