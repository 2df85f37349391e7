import { describe, expect, it } from 'vitest';
import { pixelAt } from './floatImage';
import { useGpuFixture } from './harness';
import type * as SkyFixture from './fixtures/skyFixture';

const gpu = useGpuFixture<typeof SkyFixture>('skyFixture');

type Rgb = [number, number, number];

/** Distances and surfaces in one row: sky, 1000 units, 100 units, 10000 and beyond, z = 0, z > 0. */
const DEPTHS = [null, -1000, -100, -20000, 0, 5];
const IMAGE_COLOUR: Rgb = [0.2, 0.4, 0.6];
/** Sky pixels hold black from the light buffer; geometry its lit colour. */
const image = DEPTHS.flatMap((z) => (z === null ? [0, 0, 0, 0.5] : [...IMAGE_COLOUR, 0.5]));
const SKY: Rgb = [0.5, 2, 8];

const close = (actual: number[], expected: number[], tolerance: number) =>
  expected.forEach((e, i) => expect(Math.abs(actual[i] - e), `component ${i}: ${actual[i]} vs ${e}`).toBeLessThanOrEqual(tolerance));

describe('SkyPass', () => {
  const base = { width: DEPTHS.length, height: 1, sky: SKY, yaw: 0, depths: DEPTHS, image, exposure: 0.27, gamma: 1.98 };

  it('leaves the image unchanged with fogAmount 0 (the sky stays black), alpha 1', async () => {
    const out = await gpu.call('renderSky', { ...base, fogAmount: 0 });
    // Half-float targets.
    DEPTHS.forEach((z, x) => close(pixelAt(out, x, 0), z === null ? [0, 0, 0, 1] : [...IMAGE_COLOUR, 1], 1e-4));
  });

  it('fades by 1 − exp(−distance · fogAmount), distance clamped to [0, 10000], alpha 1', async () => {
    const out = await gpu.call('renderSky', { ...base, fogAmount: 0.001 });
    const sky = SKY.map((c) => 1 - Math.exp(-(c ** (1 / base.gamma)) * base.exposure));
    const faded = (x: number, f: number) => close(pixelAt(out, x, 0), [...IMAGE_COLOUR.map((c, i) => c + (sky[i] - c) * f), 1], 2e-3);
    // Sky pixels: 0.99995 of the sky colour.
    close(pixelAt(out, 0, 0), [...sky.map((s) => s * (1 - Math.exp(-10))), 1], 2e-3);
    faded(1, 1 - Math.exp(-1));
    expect(1 - Math.exp(-1)).toBeCloseTo(0.63, 2);
    faded(2, 1 - Math.exp(-0.1));
    faded(3, 1 - Math.exp(-10));
    faded(4, 0);
    faded(5, 0);
  });

  it('takes the sky colour in each pixel’s world viewing direction', async () => {
    const width = 8;
    const height = 4;
    const depths = Array<null>(width * height).fill(null);
    const black = depths.flatMap(() => [0, 0, 0, 1]);
    const yaw = 90;
    const out = await gpu.call('renderSky', { width, height, sky: 'direction', yaw, depths, image: black, exposure: 1, gamma: 1, fogAmount: 0.001 });
    const tanHalf = Math.tan(Math.PI / 6);
    const aspect = width / height;
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const vx = (((x + 0.5) / width) * 2 - 1) * tanHalf * aspect;
        const vy = (((y + 0.5) / height) * 2 - 1) * tanHalf;
        const length = Math.hypot(vx, vy, 1);
        // Turned left by 90°: view -Z is world -X, view +X is world -Z.
        const world = [-1 / length, vy / length, -vx / length];
        const expected = world.map((d) => (1 - Math.exp(-(0.5 + 0.5 * d))) * (1 - Math.exp(-10)));
        close(pixelAt(out, x, y), [...expected, 1], 0.02);
      }
    }
  });
});
