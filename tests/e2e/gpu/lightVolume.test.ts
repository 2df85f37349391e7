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

const rgbAt = (image: FloatImage, x: number, y: number) => pixelAt(image, x, y).slice(0, 3);
/** Two sums of the same terms in single precision, added in the same order with or without fused steps. */
const sameSum = (a: number[], b: number[]) =>
  a.every((c, i) => Math.abs(c - b[i]) <= 1e-6 * Math.max(Math.abs(c), Math.abs(b[i])) + 1e-12);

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

/**
 * Whether the view ray through the centre of pixel (x, y) of a width × height
 * view leaves the sphere (centre in view space) beyond the near plane (0.1):
 * the exact footprint, computed in double precision.
 */
function covers(projection: number[], width: number, height: number, centre: Vec3, radius: number, x: number, y: number): boolean {
  const P = projection;
  const ndc = [(2 * (x + 0.5)) / width - 1, (2 * (y + 0.5)) / height - 1];
  // At depth 1 along the ray; the depth of t · ray is t.
  const ray: Vec3 = [(ndc[0] + P[8]) / P[0], (ndc[1] + P[9]) / P[5], -1];
  const t = dot(centre, ray) / dot(ray, ray);
  const offset = sub(centre, ray.map((c) => c * t) as Vec3);
  const h2 = dot(offset, offset);
  return h2 <= radius * radius && t + Math.sqrt((radius * radius - h2) / dot(ray, ray)) > 0.1;
}

/** Whether the surface at pixel (x, y) faces the first light (N · L clearly above 0). */
function facesLight(result: LightVolumeFixture.ShadeResult, x: number, y: number): boolean {
  const N = pixelAt(result.gBuffer[1], x, y).slice(0, 3) as Vec3;
  const p = pixelAt(result.gBuffer[2], x, y).slice(0, 3) as Vec3;
  return dot(normalize(N), normalize(sub(result.lightsVS[0] as Vec3, p))) > 1e-3;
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
      // Every pixel whose surface faces the light receives some.
      const facing = geometry.filter(([x, y]) => facesLight(result, x, y));
      expect(facing.length).toBeGreaterThan(500);
      for (const [x, y] of facing) expect(pixelAt(result.light[0], x, y)[0]).toBeGreaterThan(0);
      expect(mismatches(result, light, false)).toEqual([]);
    });

    it('leaves sky pixels at (0, 0, 0, 1) in both attachments', () => {
      const notCleared = pixelsOf(result).sky.filter(([x, y]) =>
        result.light.some((image) => pixelAt(image, x, y).join() !== '0,0,0,1'),
      );
      expect(notCleared).toEqual([]);
    });
  });

  describe('light coverage of a volume seen from outside', () => {
    // Radius 1.2 around a point 0.5 above the floor, 4 ahead of the camera.
    const light: FixtureLight = { position: [0, 0.5, -4], radius: 1.2, color: [0.3, 0.5, 1], intensity: 5, flickerIntensity: 1 };
    let result: LightVolumeFixture.ShadeResult;
    let pixels: { x: number; y: number; inside: boolean; outside: boolean; distance: number }[];
    beforeAll(async () => {
      result = await gpu.call('shade', [light], 'all');
      const centre = result.lightsVS[0] as Vec3;
      const { width, height } = result.light[0];
      // A pixel within a thousandth of the radius of the rim may fall either way in single precision.
      pixels = pixelsOf(result).geometry.map(([x, y]) => ({
        x,
        y,
        inside: covers(result.projection, width, height, centre, 0.999 * light.radius, x, y),
        outside: !covers(result.projection, width, height, centre, 1.001 * light.radius, x, y),
        distance: Math.hypot(...sub(pixelAt(result.gBuffer[2], x, y).slice(0, 3) as Vec3, centre)),
      }));
    });

    it('adds the full Cook-Torrance terms in the footprint and exactly nothing outside it', () => {
      expect(mismatches(result, light, true)).toEqual([]);
      const wrong = pixels.filter(({ x, y, inside, outside }) => {
        const dark = result.light.every((image) => pixelAt(image, x, y).slice(0, 3).every((c) => c === 0));
        return (outside && !dark) || (inside && dark && facesLight(result, x, y));
      });
      expect(wrong.map(({ x, y }) => `(${x}, ${y})`)).toEqual([]);
    });

    it.each<[string, (pixel: { inside: boolean; outside: boolean; distance: number }) => boolean]>([
      ['a surface inside the sphere', ({ inside, distance }) => inside && distance < light.radius],
      ['a surface far behind the light, inside the footprint', ({ inside, distance }) => inside && distance > 5 * light.radius],
      ['a surface outside the footprint', ({ outside }) => outside],
    ])('holds pixels of %s', (_, kind) => {
      // The view holds enough of each kind for the check above to mean something.
      expect(pixels.filter(kind).length).toBeGreaterThan(10);
    });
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

describe('against the sphere volumes it replaced', () => {
  /**
   * A field of lights around and behind the camera (at (0, 1, 0), looking
   * along -z), some below the floor: lamps and steady car lights.
   */
  function lightField(): FixtureLight[] {
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) - 1) / 2147483646;
    // Radii whose squares single precision holds exactly, so that both ways find the same sphere.
    const radii = [0.75, 1.5, 2.25, 3, 6];
    // Some below the floor: every surface there faces away from them.
    const lights: FixtureLight[] = Array.from({ length: 70 }, (_, i) => ({
      position: [-10 + 20 * random(), -1 + 4 * random(), -14 + 20 * random()],
      radius: radii[Math.floor(random() * radii.length)],
      color: [random(), random(), random()],
      intensity: 1 + 4 * random(),
      ...(i % 3 === 2 ? {} : { flickerIntensity: 1 }),
    }));
    // Close around the ball, where some pixels of a tile face a light and others do not.
    for (let i = 0; i < 30; i++) {
      const angle = 2 * Math.PI * random();
      const height = -0.5 + 3 * random();
      const position: Vec3 = [2.5 + 1.5 * Math.cos(angle), height, -7 + 1.5 * Math.sin(angle)];
      lights.push({ position, radius: 3, color: [1, 1, 1], intensity: 2, flickerIntensity: 1 });
    }
    // One holding the camera, one reaching past the near plane from between it and the camera.
    lights.push({ position: [0.5, 1.2, -0.5], radius: 3, color: [0.2, 0.3, 0.1], intensity: 1, flickerIntensity: 1 });
    lights.push({ position: [0.05, 1, -0.15], radius: 0.125, color: [0.5, 0.5, 0.5], intensity: 2 });
    return lights;
  }

  it.each([0, 1, 2, 3])('adds up the same light at half beat %s', async (halfBeat) => {
    const lights = lightField();
    const result = await gpu.call('againstVolumes', lights, 'none', halfBeat);
    // Lights behind the camera and beside the view were culled.
    expect(result.drawn).toBeGreaterThan(10);
    expect(result.drawn).toBeLessThan(result.lights - 10);

    // Within the footprints, the light the volumes added in the same order,
    // up to single-precision rounding (both sums are 32-bit floats here).
    // Alpha is 1 on geometry pixels; the volumes counted their fragments in it.
    const differences: string[] = [];
    forEachPixel(result.pass[0], (x, y) => {
      for (let a = 0; a < 2; a++) {
        const mine = rgbAt(result.pass[a], x, y);
        const old = rgbAt(result.volumesInFootprint[a], x, y);
        if (!sameSum(mine, old)) differences.push(`(${x}, ${y}) attachment ${a}: ${mine} vs ${old}`);
      }
    });
    expect(differences).toEqual([]);

    // Against the volumes as they were, only pixels in a thin ring around some
    // footprint differ: the polyhedron reached up to 1.0388 times the radius.
    // (Near the camera the ring may run across the footprint, where the
    // polyhedron reaches past the near plane and the sphere does not.)
    forEachPixel(result.pass[0], (x, y) => {
      const differs = [0, 1].some((a) => !sameSum(rgbAt(result.pass[a], x, y), rgbAt(result.volumes[a], x, y)));
      if (!differs) return;
      const { projection, lightsVS, radii } = result;
      const { width, height } = result.pass[0];
      const coveredBy = (light: number, scale: number) =>
        covers(projection, width, height, lightsVS[light] as Vec3, scale * radii[light], x, y);
      const inRing = lights.some((_, light) => coveredBy(light, 1.04) && !coveredBy(light, 0.9999));
      if (!inRing) differences.push(`(${x}, ${y}) differs from the volumes outside every ring`);
    });
    expect(differences).toEqual([]);
  });
});
