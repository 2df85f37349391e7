import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as CitySurfacesFixture from './fixtures/citySurfacesFixture';
import type { DrawResult, Surface, View } from './fixtures/citySurfacesFixture';

const gpu = useGpuFixture<typeof CitySurfacesFixture>('citySurfacesFixture');

const WIDTH = 64;
const HEIGHT = 48;

/** World (x, z) from above, or (x, y) from the front, of the centre of pixel (i, j); rows count from the bottom. */
function worldAt({ from, center, pixel }: View, i: number, j: number): [number, number] {
  const x = center[0] + (i + 0.5 - WIDTH / 2) * pixel;
  const up = (j + 0.5 - HEIGHT / 2) * pixel;
  return from === 'above' ? [x, center[2] - up] : [x, center[1] + up];
}

function pixelOf({ from, center, pixel }: View, x: number, second: number): [number, number] {
  const i = Math.round((x - center[0]) / pixel + WIDTH / 2 - 0.5);
  const up = from === 'above' ? center[2] - second : second - center[1];
  return [i, Math.round(up / pixel + HEIGHT / 2 - 0.5)];
}

/** Half-float outputs: about three decimal digits. */
function expectRgb(image: FloatImage, [i, j]: [number, number], rgb: number[], tolerance = 2e-3): void {
  const actual = pixelAt(image, i, j).slice(0, 3);
  actual.forEach((value, c) =>
    expect(Math.abs(value - rgb[c]), `pixel ${i},${j} channel ${c}: ${value} vs ${rgb[c]}`).toBeLessThanOrEqual(tolerance),
  );
}

function forEachPixel(image: FloatImage, visit: (i: number, j: number, rgba: number[]) => void): void {
  for (let j = 0; j < image.height; j++) for (let i = 0; i < image.width; i++) visit(i, j, pixelAt(image, i, j));
}

const COLOR = 0;
const NORMAL_ROUGHNESS = 1;
const POSITION_METALNESS = 2;
const EMISSION = 3;
const VELOCITY = 4;

describe('city surface materials', () => {
  it('compile and run, with the light-volume material', async () => {
    const results = await gpu.call('compileAll');
    expect(results).toEqual(
      ['RoadMaterial', 'GridMaterial', 'BuildingMaterial', 'LampMaterial', 'LightVolumeMaterial'].map((name) => ({
        name,
        runnable: true,
      })),
    );
    expect(gpu.messages.filter((m) => m.type === 'error' || m.type === 'pageerror')).toEqual([]);
  });
});

describe('the outputs every surface shares', () => {
  // Each camera stands 100 from the surface's level and looks at it head-on. The
  // geometry pass leaves these materials' previous view matrix at the identity,
  // so the previous clip position is the projection of the world position itself.
  it.each([
    ['a road', 'road', { from: 'above', center: [0.005, 0, 0.005], pixel: 0.01 }, 0],
    ['paving', 'grid', { from: 'above', center: [1.575, 0, 1.175], pixel: 0.05 }, 0.25],
    ['a wall', 'building', { from: 'front', center: [32, 15, 0], pixel: 1 }, 0],
    ['a roof', 'building', { from: 'above', center: [32, 30, -1], pixel: 1 }, 30],
  ] as [string, Surface, View, number][])(
    'are the view-space normal and position and the velocity, on %s',
    async (_, surface, view, level) => {
      const { gBuffer } = await gpu.call('draw', surface, view);
      const [i, j] = [40, 24];
      const viewX = (i + 0.5 - WIDTH / 2) * view.pixel;
      const viewY = (j + 0.5 - HEIGHT / 2) * view.pixel;
      const [x, second] = worldAt(view, i, j);
      const worldY = view.from === 'above' ? level : second;
      const halfWidth = (WIDTH * view.pixel) / 2;
      const halfHeight = (HEIGHT * view.pixel) / 2;
      expectRgb(gBuffer[NORMAL_ROUGHNESS], [i, j], [0, 0, 1]);
      expectRgb(gBuffer[POSITION_METALNESS], [i, j], [viewX, viewY, level - 100]);
      expectRgb(gBuffer[VELOCITY], [i, j], [(viewX - x) / halfWidth, (viewY - worldY) / halfHeight, 0]);
    },
  );
});

describe('flicker on the GPU', () => {
  // Moderate inputs keep the hash's argument exact enough in single precision.
  const inputs: [number, number, number, number][] = Array.from({ length: 200 }, (_, k) => [
    Math.sin(k * 1.3) * 0.02,
    Math.cos(k * 0.7) * 0.02,
    Math.sin(k * 2.9 + 1) * 0.02,
    (k % 7) * 0.003,
  ]);
  const fractions: [number, number, number, number] = [0.25, 0.5, 0.75, 1];
  const weights: [number, number, number, number] = [12.9898, 78.233, -23.112, 31.6831];

  // GPUs implement sine to their own precision (SwiftShader's is off by about
  // 1e-4, which the factor 43758.5453 turns into a different seed), so the CPU
  // formula takes the GPU's sine of the hash argument and does the rest itself.
  it('is step(1 - fraction, fract(sin(dot(co, weights)) · 43758.5453)) away from the threshold', async () => {
    const results = await gpu.call('flickerOnGpu', inputs, fractions);
    const sines = await gpu.call('sineOnGpu', inputs, weights);
    let compared = 0;
    inputs.forEach((_, k) => {
      const product = sines[k][0] * 43758.5453;
      const seed = product - Math.floor(product);
      fractions.forEach((fraction, f) => {
        if (Math.abs(seed - (1 - fraction)) < 0.05) return;
        compared++;
        expect(results[k][f], `input ${k}, fraction ${fraction}, seed ${seed}`).toBe(seed >= 1 - fraction ? 1 : 0);
      });
    });
    expect(compared).toBeGreaterThan(600);
  });

  it('is never on at fraction 0 and always on at fraction 1', async () => {
    const results = await gpu.call('flickerOnGpu', inputs, [0, 1, 0, 1]);
    expect(new Set(results.map((r) => r.join()))).toEqual(new Set(['0,1,0,1']));
  });
});

describe('RoadMaterial', () => {
  // 0.01 per pixel, pixel centres on multiples of 0.01 across the road: row 24 is the centre line.
  const centreView: View = { from: 'above', center: [0.005, 0, 0.005], pixel: 0.01 };
  // 0.05 per pixel around the first lane line of the 4-lane road (3 from the centre line).
  const laneView: View = { from: 'above', center: [1.575, 0, 3.075], pixel: 0.05 };
  let centre: DrawResult;
  let lane: DrawResult;
  beforeAll(async () => {
    centre = await gpu.call('draw', 'road', centreView);
    lane = await gpu.call('draw', 'road', laneView);
  });

  it('is white on the centre line and fades out by 0.165, 0.259 of the way at 0.16', () => {
    expect(worldAt(centreView, 31, 24)[1]).toBeCloseTo(0, 9);
    expectRgb(centre.gBuffer[COLOR], pixelOf(centreView, -0.005, 0), [1, 1, 1]);
    expectRgb(centre.gBuffer[COLOR], pixelOf(centreView, -0.005, 0.14), [1, 1, 1]);
    const at016 = 0.4 + 0.6 * 0.259259;
    expectRgb(centre.gBuffer[COLOR], pixelOf(centreView, -0.005, 0.16), [at016, at016, at016]);
    expectRgb(centre.gBuffer[COLOR], pixelOf(centreView, -0.005, -0.16), [at016, at016, at016]);
    expectRgb(centre.gBuffer[COLOR], pixelOf(centreView, -0.005, 0.2), [0.4, 0.4, 0.4]);
    expect(pixelAt(centre.gBuffer[NORMAL_ROUGHNESS], 31, 24)[3]).toBeCloseTo(0.51, 3);
  });

  it.each([
    ['a dash, 2.5 from the middle', 2.5, 3.05, 1],
    ['the gap between dashes, 1 from the middle', 1, 3.05, 0.4],
    ['beside the lane line, 0.25 beyond it', 2.5, 3.25, 0.4],
  ])('draws the dashed lane line: %s', (_, x, z, grey) => {
    expectRgb(lane.gBuffer[COLOR], pixelOf(laneView, x, z), [grey, grey, grey]);
  });
});

describe('GridMaterial', () => {
  // 0.05 per pixel, pixel centres at x = 0.05 i and z = 2.35 - 0.05 j.
  const view: View = { from: 'above', center: [1.575, 0, 1.175], pixel: 0.05 };
  let result: DrawResult;
  beforeAll(async () => {
    result = await gpu.call('draw', 'grid', view);
  });

  it.each([
    ['a tile of checker 0', 0.5, 0.5, [1, 1, 1]],
    ['a tile of checker 1', 1.5, 0.5, [1, 0.95, 0.6]],
    ['a tile of checker 1 in the next row', 0.5, 1.5, [1, 0.95, 0.6]],
    ['a joint along x = 0', 0.05, 1.5, [0.75, 0.75, 0.75]],
    ['a joint along z = 2', 1.5, 2.05, [0.75, 0.75, 0.75]],
    ['no joint at an odd coordinate', 1.05, 0.5, [1, 0.95, 0.6]],
  ])('paves %s, whatever the slab colour record', (_, x, z, rgb) => {
    expectRgb(result.gBuffer[COLOR], pixelOf(view, x, z), rgb);
  });

  it('uses only the three paving colours, rough and dark', () => {
    const colours = new Set<string>();
    forEachPixel(result.gBuffer[COLOR], (_i, _j, rgba) => colours.add(rgba.slice(0, 3).map((c) => c.toFixed(2)).join()));
    expect(colours).toEqual(new Set(['1.00,1.00,1.00', '1.00,0.95,0.60', '0.75,0.75,0.75']));
    forEachPixel(result.gBuffer[NORMAL_ROUGHNESS], (_i, _j, rgba) => expect(rgba[3]).toBe(1));
    forEachPixel(result.gBuffer[EMISSION], (_i, _j, rgba) => expect(rgba.slice(0, 3)).toEqual([0, 0, 0]));
  });
});

describe('BuildingMaterial', () => {
  // The front wall, 1 per pixel across and 0.625 up: pixel centres at x = i + 0.5.
  const wall: View = { from: 'front', center: [32, 15, 0], pixel: 1 };
  const roof: View = { from: 'above', center: [32, 30, -1], pixel: 1 };
  const windowColours = [
    [1, 0.75, 0.25],
    [2.7, 1.2, 2.7],
  ];
  const isWindowColour = (rgb: number[]): boolean =>
    windowColours.some((w) => w.every((c, k) => Math.abs(c - rgb[k]) < 4e-3));

  it('lights every window over red 1: odd storeys, and on even ones only the facade units 35 … 39 of 40', async () => {
    const { gBuffer } = await gpu.call('draw', 'building', wall, 1, 3);
    const wallPixels = { window: 0, dark: 0 };
    forEachPixel(gBuffer[EMISSION], (i, j, rgba) => {
      const [x, height] = worldAt(wall, i, j);
      if (height <= 0 || height >= 30) return;
      // Pixel centres sit at 0.5 in each facade unit, inside the 0.7 of glass.
      const storey = Math.floor(height * 0.666 + 0.2);
      const isWindow = storey % 2 === 1 || Math.floor(x) % 40 >= 35;
      if (isWindow) {
        expect(isWindowColour(rgba), `window at x ${x}, storey ${storey}: ${rgba}`).toBe(true);
        wallPixels.window++;
      } else {
        expect(rgba.slice(0, 3), `wall at x ${x}, storey ${storey}`).toEqual([0, 0, 0]);
        wallPixels.dark++;
      }
    });
    expect(wallPixels.window).toBeGreaterThan(0);
    expect(wallPixels.dark).toBeGreaterThan(0);
  });

  it.each([0, 1, 2, 3, 4, 5, 6, 7])('never lights a window whose text texel red is 0 (half beat %s)', async (halfBeat) => {
    const { gBuffer } = await gpu.call('draw', 'building', wall, 0, halfBeat);
    forEachPixel(gBuffer[EMISSION], (_i, _j, rgba) => expect(rgba.slice(0, 3)).toEqual([0, 0, 0]));
  });

  it('never shows windows on a roof, and roofs are rough', async () => {
    const { gBuffer } = await gpu.call('draw', 'building', { ...roof, pixel: 0.5 }, 1, 3);
    let roofPixels = 0;
    forEachPixel(gBuffer[COLOR], (i, j, rgba) => {
      if (rgba[3] === 0) return;
      roofPixels++;
      expect(rgba[0]).toBeCloseTo(0.5, 3);
      expect(pixelAt(gBuffer[EMISSION], i, j).slice(0, 3)).toEqual([0, 0, 0]);
      expect(pixelAt(gBuffer[NORMAL_ROUGHNESS], i, j)[3]).toBe(1);
    });
    expect(roofPixels).toBeGreaterThan(100);
  });
});

describe('LampMaterial', () => {
  // Bulbs of radius 0.6 at x = 0.8 + 1.6 i, z = 0.8 + 1.6 j; 0.1 per pixel.
  const view: View = { from: 'above', center: [3.2, 0, 2.4], pixel: 0.1 };
  const bulbCentres = Array.from({ length: 12 }, (_, k) => [0.8 + 1.6 * Math.floor(k / 3), 0.8 + 1.6 * (k % 3)]);
  /** The emission of each bulb's pixels: one value when the whole bulb agrees. */
  function bulbEmissions(image: FloatImage): (number | 'mixed')[] {
    return bulbCentres.map(([x, z]) => {
      const values = new Set<number>();
      for (const [dx, dz] of [[0, 0], [0.3, 0], [-0.3, 0.2], [0, -0.35]]) {
        values.add(pixelAt(image, ...pixelOf(view, x + dx, z + dz))[0]);
      }
      return values.size === 1 ? [...values][0] : 'mixed';
    });
  }

  it('glows with its instance emission wherever its centre reads red 1', async () => {
    const { gBuffer, time } = await gpu.call('draw', 'lamps', view, 1, 5);
    expect(time).toBe(5);
    for (const emission of bulbEmissions(gBuffer[EMISSION])) expect(emission).toBeGreaterThan(15);
    expectRgb(gBuffer[COLOR], pixelOf(view, 0.8, 0.8), [1, 1, 1]);
    expect(pixelAt(gBuffer[NORMAL_ROUGHNESS], ...pixelOf(view, 0.8, 0.8))[3]).toBeCloseTo(0.51, 3);
  });

  it('switches each whole bulb on or off over red 0, about half of them on', async () => {
    let on = 0;
    let total = 0;
    for (let halfBeat = 0; halfBeat < 6; halfBeat++) {
      const { gBuffer, time } = await gpu.call('draw', 'lamps', view, 0, halfBeat);
      expect(time).toBe(halfBeat);
      for (const emission of bulbEmissions(gBuffer[EMISSION])) {
        expect(emission === 0 || (typeof emission === 'number' && emission > 15), `bulb emission ${emission}`).toBe(true);
        if (emission !== 0) on++;
        total++;
      }
    }
    expect(on / total).toBeGreaterThan(0.2);
    expect(on / total).toBeLessThan(0.8);
  });
});
