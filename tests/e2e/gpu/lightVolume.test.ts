import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt, type FloatImage } from './floatImage';
import { useGpuFixture } from './harness';
import type * as LightVolumeFixture from './fixtures/lightVolumeFixture';
import type { FixtureLight } from './fixtures/lightVolumeFixture';

const gpu = useGpuFixture<typeof LightVolumeFixture>('lightVolumeFixture');

type Vec3 = [number, number, number];

const sub = (a: Vec3, b: Vec3): Vec3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const dot = (a: Vec3, b: Vec3): number => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const normalize = (a: Vec3): Vec3 => {
  const length = Math.hypot(...a);
  return [a[0] / length, a[1] / length, a[2] / length];
};

/**
 * Diffuse and specular light of one point light at a geometry-buffer texel:
 * GGX distribution, Smith geometry with Schlick-GGX (k = (r + 1)² / 8),
 * Schlick Fresnel, attenuation 1 / (1 + d²), evaluated in double precision.
 */
function cookTorrance(
  colorAo: number[],
  normalRoughness: number[],
  positionMetalness: number[],
  lightVS: Vec3,
  radiantColor: Vec3,
): { diffuse: Vec3; specular: Vec3 } {
  const albedo = colorAo.slice(0, 3) as Vec3;
  const roughness = normalRoughness[3];
  const p = positionMetalness.slice(0, 3) as Vec3;
  const metalness = positionMetalness[3];
  const N = normalize(normalRoughness.slice(0, 3) as Vec3);
  const V = normalize([-p[0], -p[1], -p[2]]);
  const L = normalize(sub(lightVS, p));
  const H = normalize([L[0] + V[0], L[1] + V[1], L[2] + V[2]]);

  const a2 = roughness ** 4;
  const NdotH = Math.max(dot(N, H), 0);
  const d = NdotH * NdotH * (a2 - 1) + 1;
  const D = a2 / (Math.PI * d * d);
  const k = (roughness + 1) ** 2 / 8;
  const g1 = (x: number): number => x / (x * (1 - k) + k);
  const NdotV = Math.max(dot(N, V), 0);
  const NdotL = Math.max(dot(N, L), 0);
  const G = g1(NdotV) * g1(NdotL);
  const fresnelWeight = Math.min(Math.max(1 - Math.max(dot(H, V), 0), 0), 1) ** 5;

  const distance = Math.hypot(...sub(lightVS, p));
  const attenuation = 1 / (1 + distance * distance);
  const diffuse = [0, 0, 0] as Vec3;
  const specular = [0, 0, 0] as Vec3;
  for (let c = 0; c < 3; c++) {
    const F0 = 0.04 + (albedo[c] - 0.04) * metalness;
    const F = F0 + (1 - F0) * fresnelWeight;
    const radiance = radiantColor[c] * attenuation;
    const kD = (1 - F) * (1 - metalness);
    diffuse[c] = ((kD * albedo[c]) / Math.PI) * radiance * NdotL;
    specular[c] = ((D * G * F) / (4 * NdotV * NdotL + 0.0001)) * radiance * NdotL;
  }
  return { diffuse, specular };
}

/** Half-float outputs of single-precision arithmetic: 2e-3 relative, with a floor for tiny values. */
const matches = (actual: number, expected: number): boolean => Math.abs(actual - expected) <= 2e-3 * Math.abs(expected) + 1e-6;

function forEachPixel(image: FloatImage, visit: (x: number, y: number) => void): void {
  for (let y = 0; y < image.height; y++) for (let x = 0; x < image.width; x++) visit(x, y);
}

/** Pixels by kind: geometry (stencil 1) and sky (stencil 0). */
function pixelsOf(result: LightVolumeFixture.ShadeResult): { geometry: [number, number][]; sky: [number, number][] } {
  const geometry: [number, number][] = [];
  const sky: [number, number][] = [];
  forEachPixel(result.geometry, (x, y) => (pixelAt(result.geometry, x, y)[0] === 1 ? geometry : sky).push([x, y]));
  return { geometry, sky };
}

/** Every pixel whose light differs from the CPU evaluation (or, with `orDark`, also from black). */
function mismatches(result: LightVolumeFixture.ShadeResult, light: FixtureLight, orDark: boolean): string[] {
  const radiant = light.color.map((c) => c * light.intensity) as Vec3;
  const found: string[] = [];
  for (const [x, y] of pixelsOf(result).geometry) {
    const [colorAo, normalRoughness, positionMetalness] = result.gBuffer.map((image) => pixelAt(image, x, y));
    const expected = cookTorrance(colorAo, normalRoughness, positionMetalness, result.lightsVS[0] as Vec3, radiant);
    const diffuse = pixelAt(result.light[0], x, y).slice(0, 3);
    const specular = pixelAt(result.light[1], x, y).slice(0, 3);
    const lit = diffuse.every((c, i) => matches(c, expected.diffuse[i])) && specular.every((c, i) => matches(c, expected.specular[i]));
    const dark = [...diffuse, ...specular].every((c) => c === 0);
    if (!lit && !(orDark && dark)) found.push(`(${x}, ${y}): ${diffuse} ${specular} vs ${expected.diffuse} ${expected.specular}`);
  }
  return found;
}

describe('LightVolumePass', () => {
  describe('with the camera inside a light volume', () => {
    // Centre 3.2 from the camera, radius 10.
    const light: FixtureLight = { position: [0.5, 1.5, -3], radius: 10, color: [0.9, 0.6, 0.3], intensity: 3, flickerIntensity: 1 };
    let result: LightVolumeFixture.ShadeResult;
    beforeAll(async () => {
      result = await gpu.call('shade', [light], 'all');
    });

    it('shades every geometry pixel with the Cook-Torrance terms of the light', () => {
      const { geometry, sky } = pixelsOf(result);
      // The view shows both floor and sky.
      expect(geometry.length).toBeGreaterThan(500);
      expect(sky.length).toBeGreaterThan(500);
      for (const [x, y] of geometry) expect(pixelAt(result.light[0], x, y)[0]).toBeGreaterThan(0);
      expect(mismatches(result, light, false)).toEqual([]);
    });

    it('leaves sky pixels at (0, 0, 0, 1) in both attachments', () => {
      const notCleared = pixelsOf(result).sky.filter(([x, y]) =>
        result.light.some((image) => pixelAt(image, x, y).join() !== '0,0,0,1'),
      );
      expect(notCleared).toEqual([]);
    });
  });

  it('shades only the footprint of a volume seen from outside, there with the full formula', async () => {
    const light: FixtureLight = { position: [0, 0.5, -4], radius: 1.2, color: [0.3, 0.5, 1], intensity: 5, flickerIntensity: 1 };
    const result = await gpu.call('shade', [light], 'all');
    expect(mismatches(result, light, true)).toEqual([]);
    const { geometry } = pixelsOf(result);
    const lit = geometry.filter(([x, y]) => pixelAt(result.light[0], x, y)[2] > 0);
    expect(lit.length).toBeGreaterThan(10);
    expect(lit.length).toBeLessThan(geometry.length / 2);
  });

  describe('flicker over 28 half beats', () => {
    const HALF_BEATS = 28;
    // A stands where the text image is red 1, B where it is red 0.
    const A: FixtureLight = { position: [-2, 0.3, -4], radius: 0.8, color: [1, 1, 1], intensity: 2, flickerIntensity: 1 };
    const B: FixtureLight = { position: [0, 0.3, -4], radius: 0.8, color: [1, 0.8, 0.6], intensity: 4, flickerIntensity: 1 };
    // Another light at B's place, as the second instance behind one off screen.
    const elsewhere: FixtureLight = { ...A, position: [50, 0.3, -4] };
    const twin: FixtureLight = { ...B, color: [0.2, 0.9, 0.4], intensity: 7 };
    // B as a car light: no flickerIntensity in its record.
    const car: FixtureLight = { position: B.position, radius: B.radius, color: B.color, intensity: B.intensity };
    const probes: Vec3[] = [
      [-2, 0, -4],
      [0, 0, -4],
    ];

    let lamps: number[][];
    let twins: number[][];
    let cars: number[][];
    beforeAll(async () => {
      [lamps, twins, cars] = await gpu.call('diffuseAtProbes', [[A, B], [elsewhere, twin], [car]], probes, 'leftQuarter', HALF_BEATS);
    });

    it('keeps a light whose centre reads red 1 in the text image on at every half beat', () => {
      expect(lamps.map(([a]) => a > 0)).toEqual(Array(HALF_BEATS).fill(true));
    });

    it('switches a light over red 0 fully on or off, on for about half of the half beats', () => {
      const values = lamps.map(([, b]) => b);
      const on = values.filter((value) => value > 0);
      expect(values.filter((value) => value !== 0 && value !== on[0])).toEqual([]);
      expect(on.length).toBeGreaterThanOrEqual(HALF_BEATS * 0.2);
      expect(on.length).toBeLessThanOrEqual(HALF_BEATS * 0.8);
    });

    it('flickers two lights at the same position identically', () => {
      expect(twins.map(([, b]) => b > 0)).toEqual(lamps.map(([, b]) => b > 0));
    });

    it('lets a car light shine steadily with colour × intensity', () => {
      const lampOn = lamps.map(([, b]) => b).find((value) => value > 0);
      expect(lampOn).toBeDefined();
      expect(cars.map(([, b]) => b)).toEqual(Array(HALF_BEATS).fill(lampOn));
    });
  });
});
