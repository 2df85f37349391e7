import { beforeAll, describe, expect, it } from 'vitest';
import { SKY_VIEW_Z } from '../../../page/render/core/shaderChunks';
import { pixelAt, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as GBufferFixture from './fixtures/gBufferFixture';

const gpu = useGpuFixture<typeof GBufferFixture>('gBufferFixture');

const WIDTH = 64;
const HEIGHT = 48;
const TAN_HALF_FOV = Math.tan(Math.PI / 6);
const ASPECT = WIDTH / HEIGHT;

/** Half-float outputs: about three decimal digits. */
function expectClose(actual: number[], expected: number[], tolerance = 2e-3): void {
  expect(actual).toHaveLength(expected.length);
  actual.forEach((value, i) => {
    const scale = Math.max(1, Math.abs(expected[i]));
    expect(Math.abs(value - expected[i]) / scale, `component ${i}: ${value} vs ${expected[i]}`).toBeLessThanOrEqual(tolerance);
  });
}

const ndc = (x: number, y: number): [number, number] => [((x + 0.5) / WIDTH) * 2 - 1, ((y + 0.5) / HEIGHT) * 2 - 1];

/** View-space point on the plane z at pixel (x, y) for the fixture camera (fov 60°, at the origin). */
function viewPointAt(x: number, y: number, z: number): [number, number, number] {
  const [nx, ny] = ndc(x, y);
  return [nx * -z * TAN_HALF_FOV * ASPECT, ny * -z * TAN_HALF_FOV, z];
}

const every = (image: FloatImage, test: (rgba: number[]) => boolean): boolean => {
  for (let y = 0; y < image.height; y++) for (let x = 0; x < image.width; x++) if (!test(pixelAt(image, x, y))) return false;
  return true;
};

describe('the 32 variants', () => {
  let results: Awaited<ReturnType<typeof GBufferFixture.drawEveryVariant>>;
  beforeAll(async () => {
    results = await gpu.call('drawEveryVariant');
  });

  it.each([...Array(32).keys()])('variant %i compiles, links and writes its five outputs', (key) => {
    const { name, centre, errors } = results[key];
    expect(errors).toEqual([]);
    const map = (key & 8) !== 0;
    const orm = (key & 2) !== 0;
    const emissionMap = (key & 1) !== 0;
    const instanced = (key & 16) !== 0;
    expect(name.includes('USE_INSTANCING')).toBe(instanced);

    const base = map ? [0.25, 0.5, 0.75] : instanced ? [0.9, 0.1, 0.3] : [0.6, 0.7, 0.8];
    const emission = emissionMap ? [0.1, 0.2, 0.3] : instanced ? [0, 0.6, 0.2] : [0.3, 0.2, 0.1];
    const [occlusion, roughness, metalness] = orm ? [0.5, 0.3, 0] : [1, 0.4, 0.6];
    const [px, py] = viewPointAt(WIDTH / 2, HEIGHT / 2, -4.5);

    expectClose(centre[0], [...base, occlusion]);
    expectClose(centre[1], [0, 0, 1, roughness]);
    expectClose(centre[2], [px, py, -4.5, metalness]);
    expectClose(centre[3], [...emission.map((e) => 2 * e), 0]);
    expectClose(centre[4], [0, 0, 0, 0], 1e-6);
  });
});

describe('geometry pass on a two-box scene', () => {
  const BOX_A = [20, 24] as const;
  const BOX_B = [43, 24] as const;
  const SKY = [[32, 24], [0, 0], [63, 47], [5, 40]] as const;

  let still: GBufferFixture.SceneResult;
  let moved: GBufferFixture.SceneResult;
  beforeAll(async () => {
    still = await gpu.call('drawScene', { previousShiftX: 0 });
    moved = await gpu.call('drawScene', { previousShiftX: 0.5 });
  });

  it.each([
    ['plain standard box', BOX_A, [0.2, 0.4, 0.6], 0.35, 0.25, [1, 0.5, 0.25]],
    ['instanced box', BOX_B, [0.9, 0.1, 0.3], 0.6, 0.8, [0, 0.3, 0.1]],
  ] as const)('%s: colour, occlusion 1, view normal, roughness, view position, metalness, emission', (_, [x, y], base, roughness, metalness, emission) => {
    const [color, normal, position, emitted] = still.attachments;
    expectClose(pixelAt(color, x, y), [...base, 1]);
    expectClose(pixelAt(normal, x, y), [0, 0, 1, roughness]);
    expectClose(pixelAt(position, x, y), [...viewPointAt(x, y, -4.5), metalness]);
    expectClose(pixelAt(emitted, x, y), [...emission, 0]);
  });

  it('marks geometry with stencil 1 and everything else with stencil 0', () => {
    for (const [x, y] of [BOX_A, BOX_B]) {
      expect(pixelAt(still.stencilOne, x, y)[0]).toBe(1);
      expect(pixelAt(still.stencilZero, x, y)[0]).toBe(0);
    }
    for (const [x, y] of SKY) {
      expect(pixelAt(still.stencilOne, x, y)[0]).toBe(0);
      expect(pixelAt(still.stencilZero, x, y)[0]).toBe(1);
    }
    const covered = (image: FloatImage) => image.data.filter((_, i) => i % 4 === 0 && image.data[i] === 1).length;
    expect(covered(still.stencilOne) + covered(still.stencilZero)).toBe(WIDTH * HEIGHT);
  });

  it('gives sky pixels zeros, the sky depth and no occlusion', () => {
    const [color, normal, position, emitted] = still.attachments;
    for (const [x, y] of SKY) {
      expect(pixelAt(color, x, y)).toEqual([0, 0, 0, 0]);
      expect(pixelAt(normal, x, y)).toEqual([0, 0, 0, 0]);
      expect(pixelAt(emitted, x, y)).toEqual([0, 0, 0, 0]);
      const [px, py, pz, metal] = pixelAt(position, x, y);
      expect([px, py, metal]).toEqual([0, 0, 0]);
      expect(pz).toBe(SKY_VIEW_Z);
    }
  });

  it('has zero velocity everywhere for a camera that did not move', () => {
    expect(every(still.attachments[4], (v) => v.every((c) => c === 0))).toBe(true);
  });

  it('gives current minus previous NDC position for a camera that moved', () => {
    const velocity = moved.attachments[4];
    // Camera moved from x = 0.5 to 0: a point at depth d shifts by 0.5 / (d tan(fov/2) aspect) in NDC x.
    const shift = (depth: number) => 0.5 / (depth * TAN_HALF_FOV * ASPECT);
    for (const [x, y] of [BOX_A, BOX_B]) expectClose(pixelAt(velocity, x, y), [shift(4.5), 0, 0, 0], 1e-3);
    // Sky: the box's back face straight ahead lies at far / 2.
    const [vx, vy, vz, vw] = pixelAt(velocity, 32, 24);
    expect(vx).toBeCloseTo(shift(5000), 6);
    expect([vy, vz, vw]).toEqual([0, 0, 0]);
  });

  it('turns an empty scene into sky on every pixel', async () => {
    const empty = await gpu.call('drawScene', { previousShiftX: 0, empty: true });
    expect(every(empty.stencilZero, ([r]) => r === 1)).toBe(true);
    expect(every(empty.attachments[2], ([, , z]) => z === SKY_VIEW_Z)).toBe(true);
  });
});
