import { describe, expect, it } from 'vitest';
import { BufferGeometry, InstancedBufferAttribute, InstancedMesh, Matrix4, MeshBasicMaterial, PerspectiveCamera, Vector3 } from 'three';
import { InstanceCulling } from '../gbuffer/instanceCulling';
import { LIGHT_RECORD, LIGHT_TILE_SIZE, LightTiles } from './lightTiles';

const WIDTH = 120;
const HEIGHT = 72;
const NEAR = 0.1;

interface TestLight {
  /** View space of the test camera. */
  at: [number, number, number];
  radius: number;
  color?: [number, number, number];
  intensity?: number;
  flickerIntensity?: number;
}

// Turned and moved away from the axes, so that world and view space differ.
const camera = new PerspectiveCamera(60, WIDTH / HEIGHT, NEAR, 10000);
camera.position.set(30, 12, -40);
camera.lookAt(-20, 5, 60);
camera.updateMatrixWorld();

const world = (at: [number, number, number]) => new Vector3(...at).applyMatrix4(camera.matrixWorld);

/** A light set as the city's builder makes it: instance matrices (scale = radius) and the three per-instance arrays. */
function lightSet(lights: TestLight[], worldMatrix = new Matrix4()): InstancedMesh {
  const geometry = new BufferGeometry();
  geometry.setAttribute('color', new InstancedBufferAttribute(new Float32Array(lights.flatMap((l) => l.color ?? [1, 0.8, 0.6])), 3));
  geometry.setAttribute('intensity', new InstancedBufferAttribute(new Float32Array(lights.map((l) => l.intensity ?? 40)), 1));
  geometry.setAttribute('flickerIntensity', new InstancedBufferAttribute(new Float32Array(lights.map((l) => l.flickerIntensity ?? 1)), 1));
  const set = new InstancedMesh(geometry, new MeshBasicMaterial(), lights.length);
  const toSet = worldMatrix.clone().invert();
  lights.forEach((light, i) => {
    const centre = world(light.at).applyMatrix4(toSet);
    set.setMatrixAt(i, new Matrix4().makeScale(light.radius, light.radius, light.radius).setPosition(centre));
  });
  set.matrixWorld.copy(worldMatrix);
  return set;
}

function build(...sets: InstancedMesh[]): LightTiles {
  const culling = new InstanceCulling();
  culling.setCamera(camera);
  const tiles = new LightTiles(WIDTH, HEIGHT);
  tiles.build(sets, camera, culling);
  return tiles;
}

/** The lights (indices into the kept list) that each tile lists. */
function tileLists(tiles: LightTiles): number[][] {
  return Array.from({ length: tiles.tilesX * tiles.tilesY }, (_, t) => {
    const [offset, count] = tiles.tileRanges.subarray(2 * t, 2 * t + 2);
    const entries = Array.from({ length: count }, (_, i) => tiles.entries.subarray(2 * (offset + i), 2 * (offset + i) + 2));
    // Each entry knows its tile.
    for (const [, tile] of entries) expect(tile).toBe(t);
    return entries.map(([light]) => light);
  });
}

/** Whether the view ray through the centre of pixel (x, y) leaves the sphere beyond the near plane (or starts in it). */
function covers(light: TestLight, x: number, y: number): boolean {
  const p = camera.projectionMatrix.elements;
  const ray = new Vector3(((2 * (x + 0.5)) / WIDTH - 1 + p[8]) / p[0], ((2 * (y + 0.5)) / HEIGHT - 1 + p[9]) / p[5], -1).normalize();
  const centre = new Vector3(...light.at);
  const along = centre.dot(ray);
  const h2 = centre.clone().addScaledVector(ray, -along).lengthSq();
  if (h2 > light.radius ** 2) return false;
  return centre.lengthSq() < light.radius ** 2 || (along + Math.sqrt(light.radius ** 2 - h2)) * -ray.z > NEAR;
}

/** Tiles holding at least one pixel that the light covers. */
function coveredTiles(light: TestLight, tiles: LightTiles): Set<number> {
  const covered = new Set<number>();
  for (let y = 0; y < HEIGHT; y++) {
    for (let x = 0; x < WIDTH; x++) {
      if (covers(light, x, y)) covered.add(Math.floor(y / LIGHT_TILE_SIZE) * tiles.tilesX + Math.floor(x / LIGHT_TILE_SIZE));
    }
  }
  return covered;
}

describe('LightTiles', () => {
  it.each<[string, TestLight]>([
    ['ahead', { at: [2, -1, -30], radius: 4 }],
    ['small and far', { at: [-40, 10, -400], radius: 3 }],
    ['half off the screen', { at: [24, 0, -30], radius: 6 }],
    ['large, close to the camera', { at: [3, -2, -8], radius: 7 }],
    ['holding the camera', { at: [1, 1, 2], radius: 5 }],
    ['crossing the near plane from behind', { at: [0.05, 0, -0.12], radius: 0.04 }],
    ['crossing the camera plane beside the camera', { at: [20, 0, 1], radius: 21 }],
  ])('lists a light %s in every tile it covers, and in few others', (_, light) => {
    const tiles = build(lightSet([light]));
    const listed = new Set(tileLists(tiles).flatMap((lights, t) => (lights.length > 0 ? [t] : [])));
    const covered = coveredTiles(light, tiles);
    expect(covered.size).toBeGreaterThan(0);
    expect([...covered].filter((t) => !listed.has(t))).toEqual([]);
    // Beyond the covered tiles, only a rim of neighbours.
    const column = (t: number) => t % tiles.tilesX;
    const row = (t: number) => Math.floor(t / tiles.tilesX);
    const near = (t: number) =>
      [...covered].some((c) => Math.abs(column(c) - column(t)) <= 1 && Math.abs(row(c) - row(t)) <= 1);
    expect([...listed].filter((t) => !near(t))).toEqual([]);
  });

  it.each<[string, TestLight]>([
    ['behind the camera', { at: [0, 0, 30], radius: 20 }],
    ['beside the view', { at: [-80, 0, -30], radius: 10 }],
    ['between the camera and the near plane', { at: [0, 0, -0.05], radius: 0.04 }],
  ])('keeps no light %s', (_, light) => {
    const tiles = build(lightSet([light]));
    expect(tiles.lightCount).toBe(0);
    expect(tiles.entryCount).toBe(0);
  });

  it('keeps the lights of both sets in order, with their world spheres and radiant colours', () => {
    const lamps: TestLight[] = [
      { at: [0, 0, -20], radius: 32, color: [1, 0.8, 0.6], intensity: 40, flickerIntensity: 1 },
      { at: [0, 0, 50], radius: 12 },
      { at: [-3, 1, -25], radius: 12, color: [1, 0, 0], intensity: 20, flickerIntensity: 1 },
    ];
    const cars: TestLight[] = [{ at: [4, -1, -18], radius: 45, color: [1, 1, 1], intensity: 15, flickerIntensity: 0 }];
    // The car set under a moved and scaled parent.
    const parent = new Matrix4().makeScale(1.5, 1.5, 1.5).setPosition(3, -2, 7);
    const tiles = build(lightSet(lamps), lightSet(cars, parent));
    expect(tiles.lightCount).toBe(3);
    const records = Array.from({ length: 3 }, (_, k) => [...tiles.lights.subarray(LIGHT_RECORD * k, LIGHT_RECORD * (k + 1))]);
    const expected = [lamps[0], lamps[2], { ...cars[0], radius: 45 * 1.5 }];
    records.forEach((record, k) => {
      const { at, radius, color, intensity, flickerIntensity } = expected[k];
      const centre = world(at);
      expect(record[0]).toBeCloseTo(centre.x, 3);
      expect(record[1]).toBeCloseTo(centre.y, 3);
      expect(record[2]).toBeCloseTo(centre.z, 3);
      expect(record[3]).toBeCloseTo(radius, 4);
      expect(record.slice(4)).toEqual([...color!.map((c) => Math.fround(Math.fround(c) * intensity!)), flickerIntensity]);
    });
    // Every tile lists its lights in that order; the first and last cover the middle of the screen.
    const lists = tileLists(tiles);
    for (const list of lists) expect(list).toEqual([...list].sort((a, b) => a - b));
    const middle = Math.floor(HEIGHT / 2 / LIGHT_TILE_SIZE) * tiles.tilesX + Math.floor(WIDTH / 2 / LIGHT_TILE_SIZE);
    expect(lists[middle]).toEqual(expect.arrayContaining([0, 2]));
  });

  it('takes a lamp centre bit for bit from its instance matrix', () => {
    const set = lightSet([{ at: [0.3, -0.7, -20], radius: 16 }]);
    const tiles = build(set);
    expect([...tiles.lights.subarray(0, 3)]).toEqual([...set.instanceMatrix.array.subarray(12, 15)]);
  });

  it('reads a set again when its instances or its world matrix have changed', () => {
    const culling = new InstanceCulling();
    culling.setCamera(camera);
    const tiles = new LightTiles(WIDTH, HEIGHT);
    const set = lightSet([{ at: [0, 0, -20], radius: 4 }]);
    const centre = () => [...tiles.lights.subarray(0, 3)];
    tiles.build([set], camera, culling);
    const first = centre();

    // Moved as the traffic moves its lights: matrices rewritten and flagged.
    set.setMatrixAt(0, new Matrix4().makeScale(4, 4, 4).setPosition(world([3, 1, -25])));
    set.instanceMatrix.needsUpdate = true;
    tiles.build([set], camera, culling);
    const moved = world([3, 1, -25]);
    expect(centre()[0]).toBeCloseTo(moved.x, 3);
    expect(centre()[2]).toBeCloseTo(moved.z, 3);

    set.matrixWorld.makeTranslation(0, 0.5, 0);
    tiles.build([set], camera, culling);
    expect(centre()[1]).toBeCloseTo(moved.y + 0.5, 3);
    expect(first[0]).not.toBeCloseTo(moved.x, 3);
  });
});
