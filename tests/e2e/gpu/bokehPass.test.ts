import { describe, expect, it } from 'vitest';
import { BOKEH_TAPS } from '../../../page/effects/bokehPass.glsl';
import { mapImage, pixelAt, type FloatImage, type Rgba } from './floatImage';
import { useGpuFixture } from './harness';
import type * as BokehFixture from './fixtures/bokehFixture';

const gpu = useGpuFixture<typeof BokehFixture>('bokehFixture');

// Wide enough that the radius (in texture coordinates) spans a good part of a texel.
const WIDTH = 256;
const HEIGHT = 12;
/** A checkerboard in red, gradients in green and blue, alpha 0.3. */
const image = mapImage(WIDTH, HEIGHT, (x, y): Rgba => [(x + y) % 2, x / WIDTH, (y * y) / (HEIGHT * HEIGHT), 0.3]);

/** Linear filtering with clamped edges, as the composer buffer is read. */
function bilinear(img: FloatImage, u: number, v: number): number[] {
  const fx = u * img.width - 0.5;
  const fy = v * img.height - 0.5;
  const x0 = Math.floor(fx);
  const y0 = Math.floor(fy);
  const tx = fx - x0;
  const ty = fy - y0;
  const texel = (x: number, y: number) =>
    pixelAt(img, Math.min(Math.max(x, 0), img.width - 1), Math.min(Math.max(y, 0), img.height - 1));
  const a = texel(x0, y0);
  const b = texel(x0 + 1, y0);
  const c = texel(x0, y0 + 1);
  const d = texel(x0 + 1, y0 + 1);
  return a.map((_, i) => (a[i] * (1 - tx) + b[i] * tx) * (1 - ty) + (c[i] * (1 - tx) + d[i] * tx) * ty);
}

/** The 41-tap mean at pixel (x, y) for blur radius r. */
function bokeh(x: number, y: number, radius: number): number[] {
  const u = (x + 0.5) / WIDTH;
  const v = (y + 0.5) / HEIGHT;
  const aspect = WIDTH / HEIGHT;
  const sum = bilinear(image, u, v);
  for (const [ox, oy, share] of BOKEH_TAPS) {
    bilinear(image, u + ox * radius * share, v + oy * aspect * radius * share).forEach((value, i) => (sum[i] += value));
  }
  return [...sum.slice(0, 3).map((s) => s / 41), 1];
}

const close = (actual: number[], expected: number[], tolerance: number) =>
  expected.forEach((e, i) => expect(Math.abs(actual[i] - e), `channel ${i}: ${actual[i]} vs ${e}`).toBeLessThanOrEqual(tolerance));

describe('BokehPass', () => {
  // Column 3: at the start's focus (100); column 7: at the end's (300); column 11: 100 units behind the start's focus.
  const depths = mapImage(WIDTH, HEIGHT, (x) => [x === 3 ? -100 : x === 7 ? -300 : x === 11 ? -200 : NaN, 0, 0, 0]).data.filter(
    (_, i) => i % 4 === 0,
  );
  const setup = (time: number): BokehFixture.BokehSetup => ({
    width: WIDTH,
    height: HEIGHT,
    time,
    aperture: 0.002,
    depths: depths.map((z) => (Number.isNaN(z) ? null : z)),
    image,
  });

  it('copies the input at the focus distance of the camera path, and blurs elsewhere', async () => {
    // 200 units off the focus plane: radius ±0.004.
    for (const [time, sharp, blurred, radius] of [
      [0, 3, 7, -0.004],
      [60, 7, 3, 0.004],
    ]) {
      const { output } = await gpu.call('renderBokeh', setup(time));
      for (const y of [0, 5, 11]) {
        close(pixelAt(output, sharp, y), [...pixelAt(image, sharp, y).slice(0, 3), 1], 1e-3);
        close(pixelAt(output, blurred, y), bokeh(blurred, y, radius), 4e-3);
        expect(Math.abs(pixelAt(output, blurred, y)[0] - pixelAt(image, blurred, y)[0])).toBeGreaterThan(0.1);
      }
    }
  });

  it('gives the sky the full radius (the blur limit 0.007) and other depths aperture × distance × 0.01', async () => {
    const { output } = await gpu.call('renderBokeh', setup(0));
    for (const y of [0, 6, 11]) {
      for (const x of [0, 8, 15]) close(pixelAt(output, x, y), bokeh(x, y, -0.007), 4e-3);
      // 100 units behind the focus plane: r = -100 × 0.002 × 0.01.
      close(pixelAt(output, 11, y), bokeh(11, y, -0.002), 4e-3);
    }
  });

  it('writes alpha 1 everywhere and clears the geometry mark', async () => {
    const { output, geometryMark } = await gpu.call('renderBokeh', setup(0));
    expect(output.data.filter((_, i) => i % 4 === 3).every((a) => a === 1)).toBe(true);
    expect(geometryMark.data.every((v, i) => i % 4 !== 0 || v === 0)).toBe(true);
  });
});
