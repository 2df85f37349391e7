import {
  CubeTexture,
  DataTexture,
  LinearFilter,
  PMREMGenerator,
  RGBAFormat,
  UnsignedByteType,
  WebGLCubeRenderTarget,
  type Texture,
  type WebGLRenderTarget,
  type WebGLRenderer,
} from 'three';
import { skipObjectIds } from './objectIds';
import { waitForGpu } from './pipelinePass';

// The sky image is prepared once, before the first frame, into the four
// resources that light the city: environment cube (sky and fog colour),
// irradiance cube (diffuse light), prefiltered atlas (specular light by
// roughness) and the BRDF table (split-sum scale and bias). The irradiance
// cube and the BRDF table depend on nothing but the sky image: the build
// computes them (tools/envgen) and the page loads them.

export const ENVIRONMENT_CUBE_SIZE = 1024;
export const IRRADIANCE_CUBE_SIZE = 256;
export const BRDF_LUT_SIZE = 512;

/** Six faces (+X, −X, +Y, −Y, +Z, −Z) of 256 × 256 RGBA bytes, rows in upload order. */
export const IRRADIANCE_FILE = 'irradiance.bin';
/** 512 × 512 red-green byte pairs, rows in upload order (roughness 0 first). */
export const BRDF_FILE = 'brdf.bin';

/**
 * three.js identifiers (four draws of the page's random source each) that
 * the start-up order still takes for objects no longer made, so that the
 * occlusion kernel drawn later stays at its place in the seeded sequence.
 * Convolving the cube on the GPU took 16 (cube target, material, geometry,
 * mesh, cube camera); loading it takes 14 (cube and face textures). Drawing
 * the table took 5 (render target, material); loading it takes 2.
 */
const RETIRED_IDENTIFIERS = { irradianceCube: 16 - 14, brdfLut: 5 - 2 };

/**
 * The start of a preparation step, once the GPU has finished the work issued
 * before it, and the log of its duration ("<label> 12.3 ms") once the GPU has
 * finished the step's work: the figure is the step's own and not its issue time.
 */
function startStep(renderer: WebGLRenderer): number {
  waitForGpu(renderer);
  return performance.now();
}

function logDuration(label: string, renderer: WebGLRenderer, start: number): void {
  waitForGpu(renderer);
  console.log(label, (performance.now() - start).toFixed(1), 'ms');
}

/**
 * The bytes at `url`, which must number `expected`. The host answers a path
 * it does not hold with the entry document, so a missing file shows here as
 * a wrong length.
 */
async function fetchBytes(url: string, expected: number, layout: string): Promise<Uint8Array<ArrayBuffer>> {
  const response = await fetch(url);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length !== expected) {
    throw new Error(
      `${url} holds ${bytes.length} bytes (HTTP ${response.status}), not the ${expected} of ${layout}; ` +
        'the page was built without the environment tool’s output',
    );
  }
  return bytes;
}

/**
 * Uploads a loaded table with linear filtering and no mipmaps. Its bytes go
 * in as they are: three.js's defaults for data and cube textures neither
 * flip rows, premultiply alpha nor convert colour spaces.
 */
function upload(renderer: WebGLRenderer, texture: Texture): void {
  texture.minFilter = LinearFilter;
  texture.magFilter = LinearFilter;
  texture.generateMipmaps = false;
  texture.needsUpdate = true;
  renderer.initTexture(texture);
}

/** The sky image projected onto a cube; texel type, filters and mipmapping follow the sky texture. */
export function createEnvironmentCube(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  size = ENVIRONMENT_CUBE_SIZE,
): WebGLCubeRenderTarget {
  // The cube camera sees the inside of one box, never two surfaces on a ray: no depth buffer.
  return new WebGLCubeRenderTarget(size, { depthBuffer: false }).fromEquirectangularTexture(renderer, skyTexture);
}

/**
 * Diffuse irradiance of the environment per world direction, 8 bits per
 * channel: the build's convolution of the sky, uploaded as it is (no flip,
 * no premultiplication, no colour-space conversion).
 */
export async function createIrradianceCube(renderer: WebGLRenderer, url = IRRADIANCE_FILE): Promise<CubeTexture> {
  const start = startStep(renderer);
  const size = IRRADIANCE_CUBE_SIZE;
  const faceBytes = 4 * size * size;
  const bytes = await fetchBytes(url, 6 * faceBytes, `six ${size} × ${size} RGBA faces`);
  const faces = Array.from({ length: 6 }, (_, face) => {
    const data = bytes.subarray(face * faceBytes, (face + 1) * faceBytes);
    return new DataTexture(data, size, size, RGBAFormat, UnsignedByteType);
  });
  const texture = new CubeTexture(faces);
  texture.format = RGBAFormat;
  texture.type = UnsignedByteType;
  upload(renderer, texture);
  skipObjectIds(RETIRED_IDENTIFIERS.irradianceCube);
  logDuration('irradiance map', renderer, start);
  return texture;
}

/**
 * three.js's prefiltered environment of the sky image: one half-float atlas
 * of the cube at decreasing sizes and increasing blur (1536 × 2048 for a
 * 2048-texel-wide sky).
 */
export function createPrefilteredEnvironment(renderer: WebGLRenderer, skyTexture: Texture): WebGLRenderTarget {
  const start = startStep(renderer);
  const generator = new PMREMGenerator(renderer);
  generator.compileEquirectangularShader();
  const target = generator.fromEquirectangular(skyTexture);
  generator.dispose();
  logDuration('prefilter map', renderer, start);
  return target;
}

/**
 * The split-sum BRDF table over (NdotV, roughness), made by the build: red
 * and green hold the scale and bias, blue 0 and alpha 1.
 */
export async function createBrdfLut(renderer: WebGLRenderer, url = BRDF_FILE): Promise<Texture> {
  const start = startStep(renderer);
  const size = BRDF_LUT_SIZE;
  const pairs = await fetchBytes(url, 2 * size * size, `${size} × ${size} red-green pairs`);
  const texels = new Uint8Array(4 * size * size);
  for (let i = 0; i < size * size; i++) {
    texels[4 * i] = pairs[2 * i];
    texels[4 * i + 1] = pairs[2 * i + 1];
    texels[4 * i + 3] = 255;
  }
  const texture = new DataTexture(texels, size, size, RGBAFormat, UnsignedByteType);
  upload(renderer, texture);
  skipObjectIds(RETIRED_IDENTIFIERS.brdfLut);
  logDuration('brdf lut', renderer, start);
  return texture;
}

/** The four prepared resources, made once in this order. */
export interface Environment {
  environmentCube: WebGLCubeRenderTarget;
  irradianceCube: CubeTexture;
  prefiltered: WebGLRenderTarget;
  brdfLut: Texture;
}

/** Where the prepared resources come from; tests hand in a small environment cube. */
export interface EnvironmentSources {
  /** Texels per edge of each face of the environment cube. */
  environmentCubeSize: number;
  irradianceUrl: string;
  brdfUrl: string;
}

export const ENVIRONMENT_SOURCES: EnvironmentSources = {
  environmentCubeSize: ENVIRONMENT_CUBE_SIZE,
  irradianceUrl: IRRADIANCE_FILE,
  brdfUrl: BRDF_FILE,
};

export async function prepareEnvironment(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  sources: EnvironmentSources = ENVIRONMENT_SOURCES,
): Promise<Environment> {
  const environmentCube = createEnvironmentCube(renderer, skyTexture, sources.environmentCubeSize);
  return {
    environmentCube,
    irradianceCube: await createIrradianceCube(renderer, sources.irradianceUrl),
    prefiltered: createPrefilteredEnvironment(renderer, skyTexture),
    brdfLut: await createBrdfLut(renderer, sources.brdfUrl),
  };
}
