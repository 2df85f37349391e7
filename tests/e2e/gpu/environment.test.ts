import { execFileSync } from 'node:child_process';
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { HalfFloatType, LinearFilter, LinearSRGBColorSpace, NoColorSpace, RGBAFormat, UnsignedByteType } from 'three';
import { beforeAll, describe, expect, it } from 'vitest';
import { buildDir, repoRoot } from '../../../harness/paths';
import { useGpuFixture } from './harness';
import type * as EnvironmentFixture from './fixtures/environmentFixture';
import type { Vec4 } from './fixtures/shaderProbe';
import { encodeSky, type Direction, type Rgb } from './fixtures/skyImage';

const gpu = useGpuFixture<typeof EnvironmentFixture>('environmentFixture');

const SHOW_SKY = join(repoRoot, 'page/public/belfast_sunset_puresky_2k.hdr');

/** The build's tool run on a sky (the show's by default) at the given sizes: its files. */
async function runEnvironmentTool(
  irradianceSize: number,
  brdfSize: number,
  sky = SHOW_SKY,
): Promise<{ irradiance: Buffer; brdf: Buffer; prefilter: Buffer }> {
  const dir = await mkdtemp(join(tmpdir(), 'velvor-envgen-'));
  try {
    const files = ['irradiance.bin', 'brdf.bin', 'prefilter.bin'].map((name) => join(dir, name));
    execFileSync(join(buildDir, 'tools/envgen/envgen'), [
      sky,
      ...files,
      '--irradiance-size',
      String(irradianceSize),
      '--brdf-size',
      String(brdfSize),
    ]);
    const [irradiance, brdf, prefilter] = await Promise.all(files.map((file) => readFile(file)));
    return { irradiance, brdf, prefilter };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

/** The base-2 radical inverse of a 32-bit index. */
function radicalInverse(i: number): number {
  let bits = i >>> 0;
  let reversed = 0;
  for (let b = 0; b < 32; b++) {
    reversed = (reversed * 2 + (bits & 1)) >>> 0;
    bits >>>= 1;
  }
  return reversed * 2.3283064365386963e-10;
}

/** CPU evaluation of the table's 1024-sample split-sum integral. */
function integrateBrdf(NdotV: number, roughness: number): [number, number] {
  const V = [Math.sqrt(1 - NdotV * NdotV), 0, NdotV];
  const a = roughness * roughness;
  const k = (roughness * roughness) / 2;
  const schlick = (x: number) => x / (x * (1 - k) + k);
  let A = 0;
  let B = 0;
  for (let i = 0; i < 1024; i++) {
    const phi = 2 * Math.PI * (i / 1024);
    const xi = radicalInverse(i);
    const cosTheta = Math.sqrt((1 - xi) / (1 + (a * a - 1) * xi));
    const sinTheta = Math.sqrt(1 - cosTheta * cosTheta);
    // For N = +z the shader's frame is tangent (0, -1, 0), bitangent (1, 0, 0).
    const H = [Math.sin(phi) * sinTheta, -Math.cos(phi) * sinTheta, cosTheta];
    const VdotH = V[0] * H[0] + V[1] * H[1] + V[2] * H[2];
    const L = H.map((h, j) => 2 * VdotH * h - V[j]);
    const lengthL = Math.hypot(...L);
    const NdotL = Math.max(L[2] / lengthL, 0);
    if (NdotL > 0) {
      const G = schlick(Math.max(NdotV, 0)) * schlick(NdotL);
      const gVis = (G * Math.max(VdotH, 0)) / (Math.max(H[2], 0) * NdotV);
      const fc = (1 - Math.max(VdotH, 0)) ** 5;
      A += (1 - fc) * gVis;
      B += fc * gVis;
    }
  }
  return [A / 1024, B / 1024];
}

const AXES: Vec4[] = [
  [1, 0, 0, 0],
  [-1, 0, 0, 0],
  [0, 1, 0, 0],
  [0, -1, 0, 0],
  [0, 0, 1, 0],
  [0, 0, -1, 0],
];
const DIAGONALS: Vec4[] = [
  [0.6, 0.5, -0.62, 0],
  [-0.3, -0.8, 0.52, 0],
  [0.1, 0.2, 0.97, 0],
  [-0.7, 0.1, -0.7, 0],
];

describe('BRDF table', () => {
  const SIZE = 64;
  let table: number[];
  beforeAll(async () => {
    table = await gpu.call('brdfTable', SIZE);
  });

  it("of the build's tool equals the reference shader's within 1/255", async () => {
    const size = 32;
    const [{ brdf }, reference] = await Promise.all([runEnvironmentTool(2, size), gpu.call('showSkyReference', 2, size)]);
    expect(brdf.length).toBe(2 * size * size);
    for (let texel = 0; texel < size * size; texel++) {
      for (let channel = 0; channel < 2; channel++) {
        const difference = Math.abs(brdf[2 * texel + channel] - reference.brdf[4 * texel + channel]);
        expect(difference, `texel ${texel % size}, ${Math.floor(texel / size)}, channel ${channel}`).toBeLessThanOrEqual(1);
      }
    }
  });

  it.each([
    [0, 0],
    [63, 0],
    [0, 63],
    [63, 63],
    [10, 40],
    [40, 10],
    [31, 31],
  ])('texel (%i, %i) matches the 1024-sample integral at its centre within 2/255', (i, j) => {
    const [A, B] = integrateBrdf((i + 0.5) / SIZE, (j + 0.5) / SIZE);
    const texel = 4 * (j * SIZE + i);
    expect(Math.abs(table[texel] - A)).toBeLessThanOrEqual(2 / 255);
    expect(Math.abs(table[texel + 1] - B)).toBeLessThanOrEqual(2 / 255);
  });

});

describe('environment cube', () => {
  it('holds the sky image colour in each world direction', async () => {
    const directions = [...AXES, ...DIAGONALS];
    const values = await gpu.call('environmentCube', 'direction', directions);
    values.forEach((value, i) => {
      const [x, y, z] = directions[i];
      const length = Math.hypot(x, y, z);
      const expected = [x, y, z].map((c) => 0.5 + (0.5 * c) / length);
      // An 8-bit mantissa per texel and a 64 × 32 image.
      expected.forEach((e, c) => expect(Math.abs(value[c] - e), `direction ${i}, channel ${c}`).toBeLessThan(0.04));
    });
  });
});

describe('irradiance cube', () => {
  /** Mean of cos θ sin θ over the convolution's grid (θ = 0, 0.025, ... below π/2). */
  function meanCosSin(): number {
    let sum = 0;
    let count = 0;
    for (let theta = 0; theta < Math.PI / 2; theta += 0.025) {
      sum += Math.cos(theta) * Math.sin(theta);
      count++;
    }
    return sum / count;
  }

  it('of a constant sky c is 1 − exp(−0.1 · π · c · mean(cos θ sin θ)) in every direction', async () => {
    const c: [number, number, number] = [2, 5, 10];
    const values = await gpu.call('irradianceCube', { constant: c }, [...AXES, ...DIAGONALS]);
    const expected = c.map((ci) => 1 - Math.exp(-0.1 * Math.PI * ci * meanCosSin()));
    // About 1 − exp(−0.1 · c).
    expected.forEach((e, i) => expect(e).toBeCloseTo(1 - Math.exp(-0.1 * c[i]), 2));
    for (const value of values) {
      expected.forEach((e, i) => expect(Math.abs(value[i] - e)).toBeLessThanOrEqual(1 / 255));
      expect(value[3]).toBe(1);
    }
  });

  it('faces the light: a sky bright above lights upward normals, not downward ones', async () => {
    const [up, down, side] = await gpu.call('irradianceCube', 'aboveBright', [
      [0, 1, 0, 0],
      [0, -1, 0, 0],
      [1, 0, 0, 0],
    ]);
    const full = 1 - Math.exp(-0.1 * 4 * Math.PI * meanCosSin());
    expect(up[0]).toBeCloseTo(full, 1);
    // Only the filtered horizon reaches a downward normal.
    expect(down[0]).toBeLessThan(0.1 * full);
    expect(side[0]).toBeGreaterThan(0.25 * full);
    expect(side[0]).toBeLessThan(0.75 * full);
  });

  it("of the build's tool equals the reference shader's on the show's sky", async () => {
    const size = 16;
    const [{ irradiance }, reference] = await Promise.all([runEnvironmentTool(size, 2), gpu.call('showSkyReference', size, 2)]);
    expect(irradiance.length).toBe(6 * size * size * 4);
    const texel = (face: number, column: number, row: number) => 4 * ((face * size + row) * size + column);
    // The largest step between a texel of the tool's cube and its neighbours on the face.
    const neighbourJump = (face: number, column: number, row: number) => {
      const steps = [
        [1, 0],
        [-1, 0],
        [0, 1],
        [0, -1],
      ].filter(([dc, dr]) => column + dc >= 0 && column + dc < size && row + dr >= 0 && row + dr < size);
      return Math.max(
        ...steps.flatMap(([dc, dr]) =>
          [0, 1, 2].map((c) => Math.abs(irradiance[texel(face, column, row) + c] - irradiance[texel(face, column + dc, row + dr) + c])),
        ),
      );
    };
    const beyondOneStep: string[] = [];
    for (let face = 0; face < 6; face++) {
      for (let row = 0; row < size; row++) {
        for (let column = 0; column < size; column++) {
          const at = texel(face, column, row);
          const own = at - face * size * size * 4;
          const difference = Math.max(...[0, 1, 2].map((c) => Math.abs(irradiance[at + c] - reference.irradiance[face][own + c])));
          expect(irradiance[at + 3]).toBe(255);
          if (difference <= 1) continue;
          beyondOneStep.push(`face ${face} texel ${column}, ${row}: ${difference} steps`);
          // The sun's disc (0.53° across, up to 50,000 times the sky's
          // radiance) is narrower than the 1.43° sample grid: one sample on
          // its edge decides up to tens of steps of a sun-facing texel, and
          // its neighbours, whose samples fall elsewhere on the disc, differ
          // from it by as much. There the last bits of the GPU's arithmetic
          // (its sine and cosine, its texture coordinates and filter
          // weights) can move the 8-bit result by a step more.
          expect(difference, `face ${face} texel ${column}, ${row}`).toBeLessThanOrEqual(3);
          expect(neighbourJump(face, column, row), `face ${face} texel ${column}, ${row}`).toBeGreaterThanOrEqual(16);
        }
      }
    }
    // 2 of the 1,536 texels when this was written.
    expect(beyondOneStep.length, beyondOneStep.join('\n')).toBeLessThanOrEqual(8);
  });
});

describe("the build's irradiance cube, prefiltered atlas and BRDF table as the page loads them", () => {
  let loaded: EnvironmentFixture.LoadedMaps;
  beforeAll(async () => {
    loaded = await gpu.call('loadedMaps');
  });

  it('hold the bytes of the files: no flip, premultiplication or colour conversion', () => {
    expect(loaded.irradianceDifferences).toBe(0);
    expect(loaded.prefilterDifferences).toBe(0);
    expect(loaded.brdfDifferences).toBe(0);
    // Blue 0 and alpha 1, as the table was drawn.
    expect(loaded.brdfFillerDifferences).toBe(0);
  });

  it('are 8-bit textures (the atlas half floats) with linear filtering and no mipmaps', () => {
    const kind = {
      type: UnsignedByteType,
      format: RGBAFormat,
      minFilter: LinearFilter,
      magFilter: LinearFilter,
      mipmaps: false,
      colorSpace: NoColorSpace,
    };
    expect(loaded.irradiance).toEqual({ isCubeTexture: true, ...kind });
    expect(loaded.brdf).toEqual(kind);
    expect(loaded.prefiltered).toEqual({ ...kind, type: HalfFloatType, colorSpace: LinearSRGBColorSpace, width: 1536, height: 2048 });
  });

  it('log their preparation times', () => {
    const texts = gpu.messages.map((m) => m.text);
    expect(texts).toContainEqual(expect.stringMatching(/^irradiance map \d+\.\d ms$/));
    expect(texts).toContainEqual(expect.stringMatching(/^prefilter map \d+\.\d ms$/));
    expect(texts).toContainEqual(expect.stringMatching(/^brdf lut \d+\.\d ms$/));
  });

  it.each([
    ['irradiance', 576, 1572864],
    ['irradiance', 0, 1572864],
    ['prefilter', 576, 4263936],
    ['prefilter', 4263938, 4263936],
    ['brdf', 576, 524288],
    ['brdf', 524289, 524288],
  ] as const)('fail with a clear error when the %s file has %i bytes', async (map, bytes, expected) => {
    const error = await gpu.call('loadingError', map, bytes);
    expect(error).toMatch(new RegExp(`^Error: .* holds ${bytes} bytes .*not the ${expected} of `));
  });
});

describe('cube faces', () => {
  it("are drawn by the cube camera in the directions of the tool's face table", async () => {
    const table = (await readFile(join(repoRoot, 'tools/envgen/cubeFaceTexels.txt'), 'utf8'))
      .split('\n')
      .filter((line) => line.trim() && !line.startsWith('#'))
      .map((line) => line.trim().split(/\s+/));
    const faces = await gpu.call('texelDirections', 16);
    const names = ['+X', '-X', '+Y', '-Y', '+Z', '-Z'];
    expect(table.length).toBe(42);
    for (const [face, column, row, ...direction] of table) {
      const at = 4 * (Number(row) * 16 + Number(column));
      const drawn = faces[names.indexOf(face)].slice(at, at + 3);
      direction.forEach((d, i) => expect(drawn[i], `${face} ${column} ${row}`).toBeCloseTo(Number(d), 5));
    }
  });
});

describe('cube-UV reading rule', () => {
  it.each([
    [1, -2],
    [0.8, -1],
    [0.4, 2],
    [0.305, 3],
    [0.21, 4],
    [0.2099, -2 * Math.log2(1.16 * 0.2099)],
  ])('roughnessToMip(%f) is %f', async (roughness, mip) => {
    const [value] = await gpu.call('roughnessToMip', [roughness]);
    expect(value).toBeCloseTo(mip, 4);
  });

  it('gives about 4.07 just below roughness 0.21', async () => {
    const [value] = await gpu.call('roughnessToMip', [0.2099]);
    expect(value).toBeGreaterThan(4.06);
    expect(value).toBeLessThan(4.08);
  });

  it('reads one level for a whole mip, the mix of two otherwise', async () => {
    const direction = [1, 0.2, 0.3] as const;
    const [roughest, beside, between, sharpest, zero] = await gpu.call('handMadeAtlas', [
      [...direction, 1],
      [...direction, 0.9],
      [...direction, 0.55],
      [...direction, 0.001],
      [...direction, 0],
    ]);
    // Mip -2: filter level 6 only; its neighbour level 5 (infinite) gets no weight.
    expect(roughest).toEqual([6, expect.closeTo(0.6, 6), 1, 1]);
    expect(Number.isFinite(beside[0])).toBe(false);
    // Mip 0.875: levels 4 and 3.
    expect(between[0]).toBeCloseTo(4 - 0.875, 3);
    // Clamped to the sharpest level.
    expect(sharpest).toEqual([0, 0, 1, 1]);
    expect(zero).toEqual([0, 0, 1, 1]);
  });

  it("finds the sky's direction in three.js's prefiltered atlas on every face", async () => {
    const directions = [...AXES, ...DIAGONALS];
    const { size, values } = await gpu.call(
      'prefilteredDirectionSky',
      directions.map(([x, y, z]) => [x, y, z, 0] as Vec4),
    );
    // 3 · max(16, 112) × 4 · 16 for a 64-texel-wide sky.
    expect(size).toEqual([336, 64]);
    values.forEach((value, i) => {
      const [x, y, z] = directions[i];
      const length = Math.hypot(x, y, z);
      [x, y, z].forEach((c, j) => expect(Math.abs(value[j] - (0.5 + (0.5 * c) / length)), `direction ${i}`).toBeLessThan(0.05));
    });
  });
});

describe('prefiltered atlas', () => {
  /**
   * Checks the page's atlas (its own drawing of the sharpest level, the
   * tool's blurred levels) against three.js's generator texel by texel:
   * within 1/255 of the reference's value on every channel, but for a few
   * texels in the corners of a face tile. Such a texel's direction lies on
   * the diagonal between two faces (its two coordinates beyond the face are
   * equal), so the last bit of the GPU's interpolated direction decides
   * which neighbouring face its taps start from. The cube-UV rule reads a
   * corner texel with a weight of a quarter at most.
   */
  function expectWithin(comparison: EnvironmentFixture.AtlasComparison, allowed: number): void {
    expect(comparison.outsideNonZero).toBe(0);
    const listed = comparison.exceptions
      .map(
        (e) =>
          `level ${e.level} face ${e.face} texel ${e.column}, ${e.row} channel ${e.channel}: ` +
          `${e.tool} vs ${e.reference} (${(255 * e.relative).toFixed(2)}/255)`,
      )
      .join('\n');
    for (const e of comparison.exceptions) {
      const edges = [0, e.size - 1];
      expect(edges.includes(e.column) && edges.includes(e.row), listed).toBe(true);
      expect(e.relative, listed).toBeLessThanOrEqual(16 / 255);
    }
    expect(comparison.exceptions.length, listed).toBeLessThanOrEqual(allowed);
  }

  it("with the tool's blurred levels equals three.js's generator on a small sky with a sun, within 1/255 per texel", async () => {
    // 256 × 128: 64-texel faces, three halvings and six extra levels.
    const sun: Direction = [0.6, 0.3, -0.74];
    const length = Math.hypot(...sun);
    const colour = ([x, y, z]: Direction): Rgb => {
      const toSun = (x * sun[0] + y * sun[1] + z * sun[2]) / length;
      if (toSun > 0.9995) return [5000, 4000, 2500];
      const height = Math.max(y, 0);
      return [0.3 + 2 * height, 0.5 + 1.5 * height, 1 + height];
    };
    const dir = await mkdtemp(join(tmpdir(), 'velvor-small-sky-'));
    try {
      const skyFile = join(dir, 'sky.hdr');
      const sky = encodeSky(256, 128, colour);
      await writeFile(skyFile, sky);
      const { prefilter } = await runEnvironmentTool(2, 2, skyFile);
      const dataUrl = (bytes: Uint8Array) => `data:application/octet-stream;base64,${Buffer.from(bytes).toString('base64')}`;
      const comparison = await gpu.call('comparePrefiltered', dataUrl(sky), dataUrl(prefilter));
      expect([comparison.width, comparison.height]).toEqual([336, 256]);
      expect(comparison.texels).toBe(6 * (64 * 64 + 32 * 32 + 7 * 16 * 16));
      // 2 texels (6 channels) of 41,472 when this was written.
      expectWithin(comparison, 12);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  });

  it("with the build's blurred levels equals three.js's generator on the show's sky, within 1/255 per texel", async () => {
    const comparison = await gpu.call('comparePrefiltered', '/page/public/belfast_sunset_puresky_2k.hdr', '/page/public/prefilter.bin');
    expect([comparison.width, comparison.height]).toEqual([1536, 2048]);
    // 1 texel (2 channels) of 2,105,856 when this was written.
    expectWithin(comparison, 12);
  });

  it('loads with as many draws of the random source as the generator took', async () => {
    const { generator, loader } = await gpu.call('prefilterIdentifierDraws');
    expect(generator).toBeGreaterThan(0);
    expect(loader).toBe(generator);
  });
});
