import { describe, expect, it } from 'vitest';
import { PerspectiveCamera, Vector3 } from 'three';
import { CULLING_BLOCK, InstanceCulling, SphereBlocks } from './instanceCulling';

// The show's projection, turned and moved away from the axes.
const camera = new PerspectiveCamera(60, 16 / 9, 0.1, 10000);
camera.position.set(100, 30, -50);
camera.lookAt(0, 10, 200);
camera.updateMatrixWorld();

const culling = new InstanceCulling();
culling.setCamera(camera);

/** World point at normalised device coordinates (x, y, z). */
const fromNdc = (x: number, y: number, z: number) => new Vector3(x, y, z).unproject(camera);
/** World point at view-space coordinates. */
const fromView = (x: number, y: number, z: number) => new Vector3(x, y, z).applyMatrix4(camera.matrixWorld);

/**
 * Each face of the frustum from its corners: a point in its middle and its
 * outward unit normal. Built from the camera alone, not from the planes under test.
 */
function face(corners: [number, number, number][]): { middle: Vector3; outward: Vector3 } {
  const [a, b, c] = corners.map(([x, y, z]) => fromNdc(x, y, z));
  const middle = corners.reduce((sum, [x, y, z]) => sum.add(fromNdc(x, y, z)), new Vector3()).divideScalar(4);
  const outward = new Vector3().subVectors(b, a).cross(new Vector3().subVectors(c, a)).normalize();
  const inside = fromView(0, 0, -50);
  if (outward.dot(new Vector3().subVectors(middle, inside)) < 0) outward.negate();
  return { middle, outward };
}

// Side faces are cut at a depth of 50 (near and far corners would put their middle at an extreme).
const depth50 = new Vector3(0, 0, -50).applyMatrix4(camera.projectionMatrix).z;
const depth40 = new Vector3(0, 0, -40).applyMatrix4(camera.projectionMatrix).z;
const faces: Record<string, { middle: Vector3; outward: Vector3 }> = {
  left: face([[-1, -1, depth40], [-1, 1, depth40], [-1, -1, depth50], [-1, 1, depth50]]),
  right: face([[1, -1, depth40], [1, 1, depth40], [1, -1, depth50], [1, 1, depth50]]),
  bottom: face([[-1, -1, depth40], [1, -1, depth40], [-1, -1, depth50], [1, -1, depth50]]),
  top: face([[-1, 1, depth40], [1, 1, depth40], [-1, 1, depth50], [1, 1, depth50]]),
  near: { middle: fromView(0, 0, -0.1), outward: fromView(0, 0, 1).sub(fromView(0, 0, 0)) },
  far: { middle: fromView(0, 0, -10000), outward: fromView(0, 0, -1).sub(fromView(0, 0, 0)) },
};

describe('InstanceCulling', () => {
  const radius = 0.05;
  describe.each(Object.entries(faces))('a sphere at the %s plane', (_, { middle, outward }) => {
    it.each([
      ['just outside', false, 1.001],
      ['just inside', true, 0.999],
      ['with its centre on the plane', true, 0],
    ])('%s: kept %s', (__, kept, offset) => {
      const centre = middle.clone().addScaledVector(outward, offset * radius);
      expect(culling.intersectsSphere(centre.x, centre.y, centre.z, radius)).toBe(kept);
    });
  });

  it.each([
    ['containing the camera, its centre behind it', true, fromView(0, 0, 1), 1.2],
    ['containing the camera, a light volume of radius 32', true, fromView(-20, 5, 10), 32],
    ['crossing the near plane, the camera outside it', true, fromView(0, 0, -0.2), 0.15],
    ['between the camera and the near plane', false, fromView(0, 0, -0.05), 0.04],
    ['behind the camera', false, fromView(0, 0, 40), 30],
    ['beyond the far plane', false, fromView(0, 0, -10100), 50],
  ])('a sphere %s: kept %s', (_, kept, centre, sphereRadius) => {
    expect(culling.intersectsSphere(centre.x, centre.y, centre.z, sphereRadius)).toBe(kept);
  });

  it('compacts the indices of the kept spheres in order, without touching the rest of the list', () => {
    const spheres: [Vector3, number][] = [
      [fromView(0, 0, -20), 1],
      [fromView(0, 0, 40), 1],
      [fromView(5, 0, -30), 2],
      [fromView(0, 0, -0.05), 0.04],
      [fromView(0, 3, 0.5), 1],
    ];
    const centres = new Float32Array(spheres.flatMap(([c]) => c.toArray()));
    const radii = new Float32Array(spheres.map(([, r]) => r));
    const visible = new Uint32Array(6).fill(99);
    expect(culling.cull(centres, radii, spheres.length, visible)).toBe(2);
    expect([...visible]).toEqual([0, 2, 99, 99, 99, 99]);
    expect(culling.cull(centres, radii, 2, visible)).toBe(1);
  });

  it('follows the camera when it is set again', () => {
    const other = new InstanceCulling();
    const turned = camera.clone();
    turned.lookAt(camera.position.clone().sub(fromView(0, 0, -1).sub(camera.position)));
    turned.updateMatrixWorld();
    const ahead = fromView(0, 0, -100);
    other.setCamera(camera);
    expect(other.intersectsSphere(ahead.x, ahead.y, ahead.z, 1)).toBe(true);
    other.setCamera(turned);
    expect(other.intersectsSphere(ahead.x, ahead.y, ahead.z, 1)).toBe(false);
  });

  describe('by blocks of spheres', () => {
    // Runs of nearby spheres around points inside, outside and across each face,
    // some runs scattered, one sphere not a number; the last run is partial.
    const spheres: [Vector3, number][] = [];
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647) * 2 - 1;
    const offsets = [-0.15, -0.08, -0.04, 0, 0.04, 0.08, 0.15];
    const middles = Object.values(faces).flatMap(({ middle, outward }) => offsets.map((at) => middle.clone().addScaledVector(outward, at)));
    middles.push(fromView(0, 0, -30), fromView(0, 0, 60));
    for (const middle of middles) {
      for (const spread of [0.02, 1, 40]) {
        for (let i = 0; i < CULLING_BLOCK; i++) {
          spheres.push([middle.clone().add(new Vector3(random(), random(), random()).multiplyScalar(spread)), 0.05 * (1 + random())]);
        }
      }
    }
    spheres[5 * CULLING_BLOCK + 3] = [new Vector3(Number.NaN, 0, 0), 1];
    spheres.push([fromView(0, 0, -20), 1], [fromView(0, 0, 20), 1]);
    const centres = new Float32Array(spheres.flatMap(([c]) => c.toArray()));
    const radii = new Float32Array(spheres.map(([, r]) => r));

    it('keeps exactly the spheres that the sphere-by-sphere test keeps, in order', () => {
      const blocks = new SphereBlocks(centres, radii, spheres.length);
      const bySphere = new Uint32Array(spheres.length);
      const byBlock = new Uint32Array(spheres.length);
      const kept = culling.cull(centres, radii, spheres.length, bySphere);
      expect(kept).toBeGreaterThan(0);
      expect(kept).toBeLessThan(spheres.length);
      expect(culling.cull(centres, radii, spheres.length, byBlock, blocks)).toBe(kept);
      expect([...byBlock.subarray(0, kept)]).toEqual([...bySphere.subarray(0, kept)]);
    });

    it('follows spheres that moved once the blocks are updated', () => {
      const moved = Float32Array.from(centres);
      const blocks = new SphereBlocks(moved, radii, spheres.length);
      // Every sphere of the first run moves behind the camera.
      const behind = fromView(0, 0, 50);
      for (let i = 0; i < CULLING_BLOCK; i++) moved.set(behind.toArray(), 3 * i);
      blocks.update(moved, radii, spheres.length);
      const bySphere = new Uint32Array(spheres.length);
      const byBlock = new Uint32Array(spheres.length);
      const kept = culling.cull(moved, radii, spheres.length, bySphere);
      expect(culling.cull(moved, radii, spheres.length, byBlock, blocks)).toBe(kept);
      expect([...byBlock.subarray(0, kept)]).toEqual([...bySphere.subarray(0, kept)]);
      expect(bySphere[0]).toBeGreaterThanOrEqual(CULLING_BLOCK);
    });
  });
});
