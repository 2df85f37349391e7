import { describe, expect, it } from 'vitest';
import { pixelAt } from './floatImage';
import { useGpuFixture } from './harness';
import type * as SkyFixture from './fixtures/skyFixture';

const gpu = useGpuFixture<typeof SkyFixture>('skyFixture');

type Rgb = [number, number, number];

/** Sky, then surfaces in one row: ever farther (the last two beyond the fog's reach), at the eye, behind it. */
const DEPTHS = [null, -100, -500, -2000, -10000, -20000, 0, 5];
const SKY_PIXEL = 0;
const FARTHER = [1, 2, 3, 4];
const BEYOND_REACH = [4, 5];
const AT_OR_BEHIND_EYE = [6, 7];
/** Far from the sky's colour in every channel, so that each channel shows the mix. */
const IMAGE_COLOUR: Rgb = [0.875, 0.0625, 0.0625];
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

  // The picture: a surface is mixed with the sky (all channels alike, never
  // past it), the more the farther it is; far enough away it looks like the
  // sky itself; at or behind the eye it keeps its colour.
  it('fades surfaces into the sky with distance, never past it, and leaves near ones alone, alpha 1', async () => {
    const out = await gpu.call('renderSky', { ...base, fogAmount: 0.001 });
    const sky = pixelAt(out, SKY_PIXEL, 0).slice(0, 3);
    DEPTHS.forEach((_, x) => expect(pixelAt(out, x, 0)[3], `alpha at ${x}`).toBeCloseTo(1, 3));
    /** How far a pixel has moved from its own colour towards the sky, per channel. */
    const fade = (x: number) => IMAGE_COLOUR.map((c, i) => (pixelAt(out, x, 0)[i] - c) / (sky[i] - c));

    for (const x of FARTHER) {
      const [red, ...others] = fade(x);
      for (const other of others) expect(other, `one mix for all channels at ${x}`).toBeCloseTo(red, 2);
      expect(red, `within the sky at ${x}`).toBeGreaterThan(0);
      expect(red, `within the sky at ${x}`).toBeLessThanOrEqual(1 + 1e-3);
    }
    for (let k = 1; k < FARTHER.length; k++) {
      expect(fade(FARTHER[k])[0], `${DEPTHS[FARTHER[k]]} fades more than ${DEPTHS[FARTHER[k - 1]]}`).toBeGreaterThan(
        fade(FARTHER[k - 1])[0],
      );
    }
    for (const x of BEYOND_REACH) close(pixelAt(out, x, 0), [...sky, 1], 2e-3);
    for (const x of AT_OR_BEHIND_EYE) close(pixelAt(out, x, 0), [...IMAGE_COLOUR, 1], 1e-4);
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
