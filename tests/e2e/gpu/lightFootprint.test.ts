import { PerspectiveCamera } from 'three';
import { describe, expect, it } from 'vitest';
import { useGpuFixture } from './harness';
import type * as LightFootprintFixture from './fixtures/lightFootprintFixture';
import type { Sphere } from './fixtures/lightFootprintFixture';

const gpu = useGpuFixture<typeof LightFootprintFixture>('lightFootprintFixture');

// The show's projection: 60° vertically, 16:9, near 0.1.
const NEAR = 0.1;
const camera = new PerspectiveCamera(60, 16 / 9, NEAR, 10000);
const projection = camera.projectionMatrix.toArray();
const P00 = projection[0];

/** Normalised device x of the rim of a sphere straight ahead at distance d, radius r. */
const rimX = (d: number, r: number) => (P00 * r) / Math.sqrt(d * d - r * r);

describe('light coverage of a pixel', () => {
  const ahead: Sphere = { centre: [0, 0, -50], radius: 5 };
  const cases: [string, boolean, Sphere, [number, number]][] = [
    ['through the centre of a sphere ahead', true, ahead, [0, 0]],
    ['just inside its rim', true, ahead, [0.995 * rimX(50, 5), 0]],
    ['just outside its rim', false, ahead, [1.005 * rimX(50, 5), 0]],
    ['far outside it', false, ahead, [0.8, -0.7]],
    ['with the camera inside the sphere, looking away from its centre', true, { centre: [0, 0, 10], radius: 20 }, [0.9, 0.9]],
    ['with the camera inside a sphere it nearly touches', true, { centre: [0, 0, 19.95], radius: 20 }, [-0.9, 0.4]],
    ['of a sphere behind the camera', false, { centre: [0, 0, 30], radius: 5 }, [0, 0]],
    ['of a sphere that reaches past the near plane from behind', true, { centre: [0, 0, -0.05], radius: 0.08 }, [0, 0]],
    ['of a sphere wholly between the camera and the near plane', false, { centre: [0, 0, -0.05], radius: 0.04 }, [0, 0]],
    ['of a sphere crossing the camera plane beside the camera', true, { centre: [40, 0, 2], radius: 35 }, [0.9, 0]],
  ];

  it.each(cases)('%s: covered %s', async (_, covered, sphere, ndc) => {
    expect(await gpu.call('covers', projection, NEAR, [{ sphere, ndc }])).toEqual([covered]);
  });
});
