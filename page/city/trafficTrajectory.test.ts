// The show's traffic against a recorded trajectory: where every car and car
// light stands after each world update, as digests. The first updates are
// chained one by one, later ones checked at a few ticks up to two loops of the
// show (the update ticker never resets).
// After an intended change of the traffic: npx vitest run -u page/city/trafficTrajectory.test.ts
import { createHash, type Hash } from 'node:crypto';
import { LoadingManager, type InstancedMesh, type WebGLRenderer } from 'three';
import type { ISheet } from '@theatre/core';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { MainCamera } from '../playback/mainCamera';
import { World } from '../playback/world';
import { cityWorldLinks, populateWorld } from './populateWorld';
import { SeededRandom } from './seededRandom';
import type { Traffic } from './traffic';

/** Simulated seconds per world update, as the page's ticker steps. */
const STEP = 0.05;
/** Updates whose positions are chained into one digest, each of them. */
const CHAINED_TICKS = 3000;
/** Updates after which the whole state is recorded; 15,000 are one loop of the show at 250 updates a second. */
const CHECKPOINTS = [0, 1, 2, CHAINED_TICKS, 15_000, 30_000];

/** The show's world with its city, seeded and populated as the page does. */
function showWorld(): World {
  const random = new SeededRandom(123, 456, 789, 101112);
  const original = Math.random;
  Math.random = () => random.next();
  for (const method of ['log', 'table', 'time', 'timeEnd', 'warn'] as const) {
    vi.spyOn(console, method).mockImplementation(() => {});
  }
  try {
    const world = new World({} as WebGLRenderer, new MainCamera(16 / 9), {} as ISheet, new LoadingManager(), cityWorldLinks);
    populateWorld(world);
    return world;
  } finally {
    Math.random = original;
    vi.restoreAllMocks();
  }
}

interface TrafficState {
  /** Per car: distance along the road, signed lane, direction. */
  cars: Float64Array;
  /** Per car: the body's centre as drawn (x, y, z). */
  bodies: Float32Array;
  /** The car-light volumes' instance matrices. */
  lights: Float32Array;
}

function carLightSet(world: World): InstancedMesh {
  return world.lights.children.find((child) => child.userData.carLights) as InstancedMesh;
}

function trafficState(world: World): TrafficState {
  const [traffic] = world.entities as Traffic[];
  const state = new Float64Array(3 * traffic.count);
  const bodies = new Float32Array(3 * traffic.count);
  const bodyMatrices = traffic.bodies!.instanceMatrix.array;
  for (let i = 0; i < traffic.count; i++) {
    state.set([traffic.position[i], traffic.lane[i], traffic.direction[i]], 3 * i);
    bodies.set(bodyMatrices.subarray(16 * i + 12, 16 * i + 15), 3 * i);
  }
  return { cars: state, bodies, lights: carLightSet(world).instanceMatrix.array as Float32Array };
}

const bytes = (array: ArrayBufferView): Uint8Array => new Uint8Array(array.buffer, array.byteOffset, array.byteLength);
const sha256 = (array: ArrayBufferView): string => createHash('sha256').update(bytes(array)).digest('hex');

/** The drawn positions only: bodies, and the translation column of each car-light matrix. */
function chainPositions(hash: Hash, { bodies, lights }: TrafficState): void {
  hash.update(bytes(bodies));
  const translations = new Float32Array((lights.length / 16) * 3);
  for (let i = 0, j = 0; i < lights.length; i += 16, j += 3) translations.set(lights.subarray(i + 12, i + 15), j);
  hash.update(bytes(translations));
}

function checkpoint(tick: number, state: TrafficState): Record<string, unknown> {
  const directions = state.cars.filter((_, i) => i % 3 === 2);
  return {
    tick,
    reversed: directions.filter((direction) => direction < 0).length,
    sha256: { cars: sha256(state.cars), bodies: sha256(state.bodies), lights: sha256(state.lights) },
    firstCar: { state: Array.from(state.cars.subarray(0, 3)), body: Array.from(state.bodies.subarray(0, 3)) },
  };
}

describe('the traffic of the show', () => {
  let recorded: Record<string, unknown>;
  beforeAll(() => {
    const world = showWorld();
    const checkpoints: Record<string, unknown>[] = [];
    const chain = createHash('sha256');
    const last = CHECKPOINTS[CHECKPOINTS.length - 1];
    for (let tick = 0; tick <= last; tick++) {
      if (tick > 0) world.update(STEP);
      const chained = tick >= 1 && tick <= CHAINED_TICKS;
      const checked = CHECKPOINTS.includes(tick);
      if (!chained && !checked) continue;
      const state = trafficState(world);
      if (chained) chainPositions(chain, state);
      if (checked) checkpoints.push(checkpoint(tick, state));
    }
    recorded = {
      cars: trafficState(world).cars.length / 3,
      chained: { ticks: CHAINED_TICKS, sha256: chain.digest('hex') },
      checkpoints,
    };
  }, 300_000);

  it('moves, turns and lights exactly as recorded at every update', async () => {
    await expect(`${JSON.stringify(recorded, null, 2)}\n`).toMatchFileSnapshot('./trafficTrajectory.fixture.json');
  });
});
