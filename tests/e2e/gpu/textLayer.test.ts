import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as TextLayerFixture from './fixtures/textLayerFixture';

const gpu = useGpuFixture<typeof TextLayerFixture>('textLayerFixture');

const WIDTH = 192;

// The show's font once it is in the page's media; until then any TrueType
// font with the texts' glyphs stands in for it.
const SHOW_FONT = fileURLToPath(new URL('../../../page/public/astrolyt.ttf', import.meta.url));
const FONT = existsSync(SHOW_FONT) ? SHOW_FONT : '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';

const srgbToLinear = (byte: number): number => {
  const c = byte / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
};
const linearHex = (hex: number): number[] => [hex >> 16, (hex >> 8) & 0xff, hex & 0xff].map(srgbToLinear);

/** Half-float texels: about three significant digits. */
const TOLERANCE = 2e-3;
const close = (a: number, b: number): boolean => Math.abs(a - b) <= TOLERANCE;

/** Texels of the UI image inside the rectangle [x0, x1] × [y0, y1] of UI-plane units. */
function texelsIn(image: FloatImage, x0: number, x1: number, y0: number, y1: number): number[][] {
  const texels: number[][] = [];
  for (let y = 0; y < image.height; y++) {
    for (let x = 0; x < image.width; x++) {
      const u = ((x + 0.5) / image.width) * 2 - 1;
      const v = ((y + 0.5) / image.height) * 2 - 1;
      if (u >= x0 && u <= x1 && v >= y0 && v <= y1) texels.push(pixelAt(image, x, y));
    }
  }
  return texels;
}

describe('TextLayerPass', () => {
  let releaseFont: () => void = () => {};

  beforeAll(async () => {
    const fontReleased = new Promise<void>((resolve) => (releaseFont = resolve));
    // The texts ask for "./astrolyt.ttf"; the answer waits until the test releases it.
    await gpu.page.context().route('**/astrolyt.ttf', async (route) => {
      await fontReleased;
      await route.fulfill({ path: FONT, contentType: 'font/ttf' });
    });
  });

  it('stands the texts at (-0.3, 0.2, -1) and (-0.8, -0.1, -1) at 0 s', async () => {
    const [hello, rudizede] = await gpu.call('positionsAt', 0);
    [...hello, ...rudizede].forEach((value, i) => expect(value).toBeCloseTo([-0.3, 0.2, -1, -0.8, -0.1, -1][i], 12));
  });

  it('before the font has loaded, fills the image with the background colour of 0 s alone', async () => {
    const image = await gpu.call('renderAt', 0);
    const background = [...linearHex(0xd0ffff), 1];
    expect(background[0]).toBeCloseTo(0.631, 3);
    const off = texelsIn(image, -1, 1, -1, 1).filter((texel) => !texel.every((c, i) => close(c, background[i])));
    expect(off).toEqual([]);
    // The black clear colour of every other pass is back.
    expect(await gpu.call('clearColor')).toEqual([0, 0, 0, 1]);
  });

  describe('once the font has loaded', () => {
    let bounds: number[][];
    beforeAll(async () => {
      releaseFont();
      await gpu.call('renderAt', 0);
      bounds = await gpu.call('waitForLayout');
    });

    it('draws "Hello" in red 0xF0 over the background, and nothing outside the text blocks', async () => {
      const image = await gpu.call('renderAt', 0);
      const glyph = srgbToLinear(0xf0);
      const background = srgbToLinear(0xd0);
      expect(glyph).toBeCloseTo(0.871, 3);

      // "Hello" stands at (-0.3, 0.2); its block hangs from its top left corner.
      const [minX, minY, maxX, maxY] = bounds[0];
      const hello = texelsIn(image, -0.3 + minX, -0.3 + maxX, 0.2 + minY, 0.2 + maxY);
      const inside = hello.filter(([red]) => close(red, glyph));
      // Glyph interiors: several full texels of the text colour with green and blue 1.
      expect(inside.length).toBeGreaterThan(20);
      inside.forEach(([, green, blue, alpha]) => expect([green, blue, alpha].every((c) => close(c, 1))).toBe(true));
      // Edges only blend between the background and the text colour.
      hello.forEach(([red]) => expect(red).toBeGreaterThanOrEqual(background - TOLERANCE));
      hello.forEach(([red]) => expect(red).toBeLessThanOrEqual(glyph + TOLERANCE));

      // Below both texts the image keeps the background.
      const below = texelsIn(image, -1, 1, -1, -0.8);
      expect(below.every(([red]) => close(red, background))).toBe(true);
    });

    it('at 10 s clears with the integer part 0xE01090 of the background track', async () => {
      const image = await gpu.call('renderAt', 10);
      const expected = [...linearHex(0xe01090), 1];
      for (const [x, y] of [[0, 0], [WIDTH - 1, 0], [WIDTH / 2, 2]]) {
        pixelAt(image, x, y).forEach((c, i) => expect(c).toBeCloseTo(expected[i], 3));
      }
    });
  });
});
