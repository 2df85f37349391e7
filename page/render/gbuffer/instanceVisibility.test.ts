import { describe, expect, it } from 'vitest';
import {
  BufferGeometry,
  InstancedBufferAttribute,
  InstancedMesh,
  Matrix4,
  PerspectiveCamera,
  Scene,
  SphereGeometry,
} from 'three';
import { InstanceCulling } from './instanceCulling';
import { InstanceVisibility, type StandInView } from './instanceVisibility';
import { OpaqueMaterial } from './gBuffer';
import { instanceLayout } from './instanceAttributes';
import { drawnAsStandIn, STAND_IN_PIXELS, type StandInShape } from './standIn';

// The show's camera at 480 × 270: 60° vertically, so a unit of width at depth 1 covers 233.8 pixels.
const HEIGHT = 270;
const FOCAL = (0.5 * HEIGHT) / Math.tan(Math.PI / 6);
const NEAR = 0.1;

describe('the stand-in threshold', () => {
  // A street-lamp bulb (radius 0.4) reaches two pixels at depth 0.8 · focal / 2.
  const bulbLimit = (0.8 * FOCAL) / STAND_IN_PIXELS;
  it.each([
    ['a bulb just beyond two pixels away', 0.8, bulbLimit * 1.001, true],
    ['a bulb just nearer', 0.8, bulbLimit * 0.999, false],
    ['a bulb exactly two pixels wide', 0.8, bulbLimit, false],
    ['a pole 0.1 wide far away', 0.1, 500, true],
    ['a pole 0.1 wide close by', 0.1, 5, false],
    ['a tiny shape reaching across the near plane', 0.001, NEAR / 2, false],
    ['a tiny shape behind the camera', 0.001, -10, false],
  ])('%s: %s wide, nearest point at depth %s -> stand-in %s', (_, width, depth, expected) => {
    expect(drawnAsStandIn(width, depth, FOCAL, NEAR)).toBe(expected);
  });
});

/** A unit-sphere instanced mesh with a per-instance 'color', one instance per centre and radius, in a scene. */
function bulbs(instances: [number, number, number, number][]): InstancedMesh {
  const geometry = new BufferGeometry();
  const sphere = new SphereGeometry(1, 8, 4);
  geometry.setIndex(sphere.index);
  geometry.setAttribute('position', sphere.getAttribute('position'));
  const colors = new Float32Array(instances.flatMap((_, i) => [i, 10 * i, 100 * i]));
  geometry.setAttribute('color', new InstancedBufferAttribute(colors, 3));
  const material = new OpaqueMaterial({ defines: { USE_INSTANCING: '' } }, [], [{ name: 'color', size: 3 }], ['sphere']);
  const mesh = new InstancedMesh(geometry, material, instances.length);
  instances.forEach(([x, y, z, r], i) => mesh.setMatrixAt(i, new Matrix4().makeTranslation(x, y, z).scale({ x: r, y: r, z: r } as never)));
  new Scene().add(mesh);
  mesh.updateMatrixWorld();
  return mesh;
}

function viewOf(camera: PerspectiveCamera): StandInView {
  return {
    view: camera.matrixWorldInverse,
    projection: camera.projectionMatrix,
    focalPixels: FOCAL,
    near: camera.near,
    width: (16 / 9) * HEIGHT,
    height: HEIGHT,
  };
}

describe('per-frame visibility of an instanced mesh', () => {
  const camera = new PerspectiveCamera(60, 16 / 9, NEAR, 10000);
  camera.updateMatrixWorld();
  const culling = new InstanceCulling();
  culling.setCamera(camera);

  // In front of the camera (looking down -z): near and large, far and tiny, behind, near and large again, far and tiny again.
  // The tiny ones lie on pixel centres: (240.5, 135.5) and (239.5, 135.5).
  const instances: [number, number, number, number][] = [
    [0, 0, -10, 0.4],
    [(0.5 * 500) / FOCAL, (0.5 * 500) / FOCAL, -500, 0.4],
    [0, 0, 20, 0.4],
    [-1, 0.5, -12, 0.4],
    [(-0.5 * 900) / FOCAL, (0.5 * 900) / FOCAL, -900, 0.4],
  ];

  it.each<[string, StandInShape | null, number[], number[]]>([
    ['without stand-ins, draws every instance in view with its mesh', null, [0, 1, 3, 4], []],
    ['with stand-ins, draws the tiny ones as stand-ins', 'sphere', [0, 3], [1, 4]],
  ])('%s', (_, shape, meshDrawn, standIns) => {
    const mesh = bulbs(instances);
    const material = (mesh.material as OpaqueMaterial).standIns.sphere!;
    const visibility = new InstanceVisibility(mesh, shape, shape === null ? null : material);
    visibility.update(culling, viewOf(camera));

    expect(mesh.count).toBe(meshDrawn.length);
    // The drawn range holds the chosen instances' matrices and values, in order.
    meshDrawn.forEach((i, k) => {
      expect(mesh.instanceMatrix.array[16 * k + 14]).toBe(instances[i][2]);
      expect(Array.from(mesh.geometry.getAttribute('color').array.slice(3 * k, 3 * k + 3))).toEqual([i, 10 * i, 100 * i]);
    });
    expect(mesh.instanceMatrix.updateRanges).toEqual([{ start: 0, count: 16 * meshDrawn.length }]);
    if (shape !== null) {
      expect(visibility.standIn!.geometry.instanceCount).toBe(standIns.length);
      expect(Array.from(visibility.standIn!.indices.slice(0, standIns.length))).toEqual(standIns);
      // The stand-ins read the instances' own data, whatever the mesh's drawn range holds.
      const data = visibility.standIn!.instanceData.image.data as unknown as Float32Array;
      const { texels } = instanceLayout([{ name: 'color', size: 3 }]);
      expect(data[4 * texels * 4 + 14]).toBe(instances[4][2]);
    } else {
      expect(visibility.standIn).toBeNull();
    }

    // Disposing gives the mesh back every instance.
    visibility.dispose();
    expect(mesh.count).toBe(instances.length);
    expect(mesh.instanceMatrix.array[16 * 2 + 14]).toBe(instances[2][2]);
  });

  it('follows the camera and draws nothing when nothing is in view', () => {
    const mesh = bulbs(instances);
    const visibility = new InstanceVisibility(mesh, 'sphere', (mesh.material as OpaqueMaterial).standIns.sphere!);
    const turned = new PerspectiveCamera(60, 16 / 9, NEAR, 10000);
    turned.lookAt(0, 0, 1);
    turned.updateMatrixWorld();
    const turnedCulling = new InstanceCulling();
    turnedCulling.setCamera(turned);
    visibility.update(turnedCulling, viewOf(turned));
    expect(mesh.count).toBe(1);
    expect(mesh.instanceMatrix.array[14]).toBe(20);

    turned.position.set(0, -2000, 0);
    turned.lookAt(0, -3000, 0);
    turned.updateMatrixWorld();
    turnedCulling.setCamera(turned);
    visibility.update(turnedCulling, viewOf(turned));
    expect(mesh.count).toBe(0);
    expect(mesh.visible).toBe(false);
    expect(visibility.standIn!.visible).toBe(false);
  });

  // What the culling keeps frame by frame, then what the mesh's arrays must hold and which part is sent again.
  it.each<[string, number[], number[], [number, number] | null]>([
    ['the same instances', [0, 1, 3, 4], [0, 1, 3, 4], null],
    ['one fewer in the middle', [0, 1, 3, 4], [0, 1, 4], [2, 1]],
    ['the last ones gone', [0, 1, 3, 4], [0, 1], null],
    ['more at the end', [0, 1], [0, 1, 3, 4], [2, 2]],
    ['others from the first on', [0, 1, 3, 4], [2, 3], [0, 2]],
    ['back after a shorter frame', [0, 1], [0, 1, 2], [2, 1]],
  ])('after a frame, sends again only from the first change: %s', (_, before, after, sent) => {
    const mesh = bulbs(instances);
    const visibility = new InstanceVisibility(mesh, null, null);
    // Keeps the listed instances, as the frustum would.
    const keeping = (list: number[]) =>
      ({ cull: (_c: unknown, _r: unknown, _n: number, visible: Uint32Array) => (visible.set(list), list.length) }) as unknown as InstanceCulling;
    visibility.update(keeping([0, 1, 3, 4]), viewOf(camera));
    visibility.update(keeping(before), viewOf(camera));
    // What the renderer does when it uploads.
    const attributes = [mesh.instanceMatrix, mesh.geometry.getAttribute('color') as InstancedBufferAttribute];
    for (const attribute of attributes) attribute.clearUpdateRanges();
    const versions = attributes.map((attribute) => attribute.version);

    visibility.update(keeping(after), viewOf(camera));
    expect(mesh.count).toBe(after.length);
    after.forEach((i, k) => {
      expect(mesh.instanceMatrix.array[16 * k + 14]).toBe(instances[i][2]);
      expect(Array.from(mesh.geometry.getAttribute('color').array.slice(3 * k, 3 * k + 3))).toEqual([i, 10 * i, 100 * i]);
    });
    attributes.forEach((attribute, a) => {
      const size = attribute.itemSize;
      expect(attribute.version > versions[a]).toBe(sent !== null);
      expect(attribute.updateRanges).toEqual(sent === null ? [] : [{ start: size * sent[0], count: size * sent[1] }]);
    });
  });

  it('keeps a range that was not sent yet', () => {
    const mesh = bulbs(instances);
    const visibility = new InstanceVisibility(mesh, null, null);
    const keeping = (list: number[]) =>
      ({ cull: (_c: unknown, _r: unknown, _n: number, visible: Uint32Array) => (visible.set(list), list.length) }) as unknown as InstanceCulling;
    visibility.update(keeping([0, 1, 3]), viewOf(camera));
    visibility.update(keeping([0, 1, 4]), viewOf(camera));
    expect(mesh.instanceMatrix.updateRanges).toEqual([
      { start: 0, count: 48 },
      { start: 32, count: 16 },
    ]);
  });

  // A sphere of radius 0.02 at depth 100 spans 0.05 pixels; its quad reaches about 0.1 pixels around its centre.
  it.each<[string, number, number, boolean]>([
    ['on a pixel centre', 0.5, 0.5, true],
    ['a tenth of a pixel beside one', 0.6, 0.4, true],
    ['on a pixel corner', 0, 0, false],
    ['between two centres of a row', 0, 0.5, false],
    ['between two centres of a column', 0.5, 0, false],
  ])('draws a stand-in %s only when its quad holds a pixel centre (%s, %s from the middle): %s', (_, dx, dy, drawn) => {
    const depth = 100;
    const mesh = bulbs([[(dx * depth) / FOCAL, (dy * depth) / FOCAL, -depth, 0.02]]);
    const visibility = new InstanceVisibility(mesh, 'sphere', (mesh.material as OpaqueMaterial).standIns.sphere!);
    visibility.update(culling, viewOf(camera));
    expect(mesh.count).toBe(0);
    expect(visibility.standIn!.geometry.instanceCount).toBe(drawn ? 1 : 0);
  });
});
