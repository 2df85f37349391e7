import { describe, expect, it } from 'vitest';
import { mapImage, pixelAt, uniformImage, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as BloomFixture from './fixtures/bloomFixture';

const gpu = useGpuFixture<typeof BloomFixture>('bloomFixture');

const WIDTH = 64;
const HEIGHT = 48;

function maxDeviation(image: FloatImage, expected: number[]): number {
  let worst = 0;
  image.data.forEach((value, i) => (worst = Math.max(worst, Math.abs(value - expected[i % 4]))));
  return worst;
}

describe('BloomPass', () => {
  it.each([
    [[0.3, 0.5, 0.8]],
    [[6, 2, 0.25]],
  ])('keeps a uniform image %j uniform with strength 0.07', async (rgb) => {
    const { output, glow } = await gpu.call('bloom', uniformImage(WIDTH, HEIGHT, [rgb[0], rgb[1], rgb[2], 1]), 0.07);
    // Half-float output: about three significant digits.
    const tolerance = 1e-3 * Math.max(...rgb);
    expect(maxDeviation(output, [...rgb, 1])).toBeLessThanOrEqual(tolerance);
    // The glow is the colour itself; its alpha counts the clear and the added draw.
    expect(maxDeviation(glow, [...rgb, 2])).toBeLessThanOrEqual(tolerance);
  });

  it('turns a black image into 0.07 × 0.0001 on every channel', async () => {
    const { output } = await gpu.call('bloom', uniformImage(WIDTH, HEIGHT, [0, 0, 0, 1]), 0.07);
    expect(maxDeviation(output, [7e-6, 7e-6, 7e-6, 1])).toBeLessThanOrEqual(3e-8); // half a step of a subnormal half float
  });

  it('takes the glow of a single bright pixel from the smallest level only', async () => {
    const input = mapImage(WIDTH, HEIGHT, (x, y) => (x === 32 && y === 24 ? [1000, 1000, 1000, 1] : [0, 0, 0, 1]));
    const { output, glow } = await gpu.call('bloom', input, 0.07);
    // At 64 × 48 the smallest level has 2 × 1 texels, so the halo is nearly
    // flat around the source; had a level kept its own downsampled content,
    // the source would stand out sharply.
    const glowAt = (x: number, y: number) => pixelAt(glow, x, y)[0];
    expect(glowAt(16, 12)).toBeGreaterThan(0.1);
    expect(glowAt(16, 12) / glowAt(20, 14)).toBeLessThan(1.2);
    expect(glowAt(16, 12) / glowAt(12, 10)).toBeLessThan(1.2);
    // The source keeps 93 % of itself plus 7 % of the glow.
    expect(pixelAt(output, 32, 24)[0]).toBeCloseTo(0.93 * 1000 + 0.07 * glowAt(16, 12), 0);
  });
});
