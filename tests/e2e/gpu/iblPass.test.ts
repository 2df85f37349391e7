import { beforeAll, describe, expect, it } from 'vitest';
import { pixelAt } from './floatImage';
import { useGpuFixture } from './harness';
import type * as IblFixture from './fixtures/iblFixture';
import type { Surface } from './fixtures/gBufferPixels';
import type { Vec4 } from './fixtures/shaderProbe';

const gpu = useGpuFixture<typeof IblFixture>('iblFixture');

type Rgb = [number, number, number];

const SKY: Rgb = [0.5, 1, 2];
const AMBIENT: Rgb = [0.02, 0.03, 0.04];
const settings = { constantAmbientLight: AMBIENT, irradianceIntensity: 0.3, iblGamma: 2.53, iblExposure: 1.75 };
const VOLUMES: [Vec4, Vec4] = [
  [0.01, 0.02, 0.03, 1],
  [0.04, 0.05, 0.06, 1],
];
const BLACK: [Vec4, Vec4] = [
  [0, 0, 0, 1],
  [0, 0, 0, 1],
];

const metal: Surface = { albedo: [0.9, 0.6, 0.3], normal: [0, 0, 1], roughness: 0.3, position: [0, 0, -5], metalness: 1, emission: [0.1, 0, 0.05] };
const shadowedEmitter: Surface = { albedo: [0.5, 0.5, 0.5], normal: [0, 0.6, 0.8], roughness: 0.7, position: [1, 0, -6], metalness: 0, emission: [0.3, 0.2, 0.1] };
const dielectric: Surface = { albedo: [0.5, 0.4, 0.3], normal: [0.3, 0.4, 0.866], roughness: 0.45, position: [-1, 0.5, -4], metalness: 0.2, emission: [0, 0, 0] };

/** The pass's formula on the CPU, from the cube and table values the fixture read back. */
function expectedLight(s: Surface, occlusion: number, irradianceTexel: Vec4, [A, B]: Vec4): { diffuse: Rgb; specular: Rgb } {
  const n = Math.hypot(...s.normal);
  const N = s.normal.map((c) => c / n);
  const p = Math.hypot(...s.position);
  const V = s.position.map((c) => -c / p);
  const NdotV = Math.max(N[0] * V[0] + N[1] * V[1] + N[2] * V[2], 0);
  const F0 = s.albedo.map((a) => 0.04 + (a - 0.04) * s.metalness);
  const kS = F0.map((f) => f + (Math.max(1 - s.roughness, f) - f) * Math.min(Math.max(1 - NdotV, 0), 1) ** 5);
  const kD = kS.map((k) => (1 - k) * (1 - s.metalness));
  const reflection = SKY.map((c) => 1 - Math.exp(-(c ** (1 / settings.iblGamma)) * settings.iblExposure));
  const emission = s.emission ?? [0, 0, 0];
  const diffuse = [0, 1, 2].map(
    (i) => (kD[i] * s.albedo[i] * irradianceTexel[i] * settings.irradianceIntensity + AMBIENT[i]) * occlusion + emission[i],
  ) as Rgb;
  const specular = [0, 1, 2].map((i) => reflection[i] * (kS[i] * A + B) * occlusion) as Rgb;
  return { diffuse, specular };
}

const close = (actual: number[], expected: number[], tolerance = 2e-3) =>
  expected.forEach((e, i) => expect(Math.abs(actual[i] - e), `component ${i}: ${actual[i]} vs ${e}`).toBeLessThanOrEqual(tolerance));

describe('IBLPass and "IBL Diffuse output"', () => {
  const pixels = [metal, shadowedEmitter, 'sky', dielectric] as const;
  const occlusion = [0.5, 0, 1, 0.8];
  const volumes = [VOLUMES, VOLUMES, BLACK, VOLUMES];
  let result: IblFixture.IblResult;
  beforeAll(async () => {
    result = await gpu.call('renderIbl', { sky: SKY, pitch: 0, pixels: [...pixels], occlusion, lightVolumes: volumes, ...settings });
  });

  it('adds diffuse and specular image light on top of the light volumes', () => {
    const x = 3;
    const { diffuse, specular } = expectedLight(dielectric, occlusion[x], result.irradiance[x], result.brdf[x]);
    close(pixelAt(result.diffuse, x, 0), [...diffuse.map((d, i) => d + VOLUMES[0][i]), 2]);
    close(pixelAt(result.specular, x, 0), [...specular.map((d, i) => d + VOLUMES[1][i]), 2]);
  });

  it('gives metal (metalness 1) only ambient × occlusion + emission as diffuse light', () => {
    const emission = metal.emission as Rgb;
    close(pixelAt(result.diffuse, 0, 0), [...AMBIENT.map((a, i) => a * 0.5 + emission[i] + VOLUMES[0][i]), 2]);
    const { specular } = expectedLight(metal, 0.5, result.irradiance[0], result.brdf[0]);
    close(pixelAt(result.specular, 0, 0), [...specular.map((d, i) => d + VOLUMES[1][i]), 2]);
  });

  it('passes emission through unweighted: occlusion 0 leaves exactly the emission', () => {
    const emission = shadowedEmitter.emission as Rgb;
    close(pixelAt(result.diffuse, 1, 0), [...emission.map((e, i) => e + VOLUMES[0][i]), 2], 1e-3);
    close(pixelAt(result.specular, 1, 0), [...VOLUMES[1].slice(0, 3), 2], 1e-4);
  });

  it('leaves sky pixels alone; after the output copy they read (0, 0, 0, 1)', () => {
    expect(pixelAt(result.diffuse, 2, 0)).toEqual([0, 0, 0, 1]);
    expect(pixelAt(result.specular, 2, 0)).toEqual([0, 0, 0, 1]);
    expect(pixelAt(result.output, 2, 0)).toEqual([0, 0, 0, 1]);
  });

  it('"IBL Diffuse output" replaces every pixel of the read buffer with the diffuse sum, alpha 1', () => {
    for (const x of [0, 1, 3]) expect(pixelAt(result.output, x, 0)).toEqual([...pixelAt(result.diffuse, x, 0).slice(0, 3), 1]);
  });

  it('reads the irradiance cube with world-space normals', async () => {
    // Looking straight down, a normal facing the camera points up in the world.
    const facing: Surface = { albedo: [1, 1, 1], normal: [0, 0, 1], roughness: 1, position: [0, 0, -5], metalness: 0 };
    const down = await gpu.call('renderIbl', {
      sky: 'aboveBright',
      pitch: -90,
      pixels: [facing],
      occlusion: [1],
      lightVolumes: [BLACK],
      ...settings,
      constantAmbientLight: [0, 0, 0],
    });
    const up = down.irradiance[0];
    expect(up[0]).toBeGreaterThan(0.3);
    const kD = 1 - 0.04;
    close(pixelAt(down.diffuse, 0, 0), [0, 1, 2].map((i) => kD * up[i] * settings.irradianceIntensity), 3e-3);
  });

  it('"additive" mode adds the texture × intensity', async () => {
    const [r, g, b] = await gpu.call('additiveOutput', [0.2, 0.4, 0.6, 1], [1, 1, 1, 1]);
    close([r, g, b], [1.1, 1.2, 1.3]);
  });
});
