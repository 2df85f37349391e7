import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt } from './floatImage';
import { useGpuFixture } from './harness';
import type * as SsaoFixture from './fixtures/ssaoFixture';

const gpu = useGpuFixture<typeof SsaoFixture>('ssaoFixture');

describe('SSAOPass', () => {
  it('leaves an open flat floor unoccluded (1)', async () => {
    const { occlusion } = await gpu.call('renderOcclusion', 'floor');
    for (let y = 0; y < occlusion.height; y++) for (let x = 0; x < occlusion.width; x++) expect(pixelAt(occlusion, x, y)[0]).toBe(1);
  });

  describe('inside corner of two walls', () => {
    const heights = [0, 1, 2];
    let corner: SsaoFixture.OcclusionResult;
    beforeAll(async () => {
      corner = await gpu.call('renderOcclusion', 'corner', [
        ...heights.map((h): [number, number, number] => [-1.98, h, -5.98]),
        // Far from the corner on either wall.
        [-1.99, 1, -2.5],
        [-4.5, 1, -5.99],
      ]);
    });

    it('is clearly occluded along the corner', () => {
      for (const [x, y] of corner.pixels.slice(0, heights.length)) expect(pixelAt(corner.occlusion, x, y)[0]).toBeLessThan(0.92);
    });

    it('stays open on the walls away from the corner', () => {
      for (const [x, y] of corner.pixels.slice(heights.length)) expect(pixelAt(corner.occlusion, x, y)[0]).toBeGreaterThan(0.95);
    });

    it('draws the same kernel, noise and occlusion on a second run', async () => {
      const again = await gpu.call('renderOcclusion', 'corner');
      expect(again.kernel).toEqual(corner.kernel);
      expect(again.noise).toEqual(corner.noise);
      expect(again.occlusion).toEqual(corner.occlusion);
    });
  });
});

describe('boxBlurMaterial', () => {
  it('averages the 3 × 3 texels around each pixel, all channels, clamping at the edges', async () => {
    const image = await gpu.call('blurImpulse');
    for (let y = 2; y < 5; y++) for (let x = 2; x < 5; x++) expect(pixelAt(image, x, y)).toEqual([1, 2, 3, 1]);
    expect(pixelAt(image, 5, 5)).toEqual([0, 0, 0, 0]);
    // Around (0, 0) the corner texel is read four times, three of them from outside the image.
    expect(pixelAt(image, 0, 0)).toEqual([4, 4, 4, 4]);
  });
});
