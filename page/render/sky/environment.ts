import {
  CubeTexture,
  CubeUVReflectionMapping,
  DataTexture,
  HalfFloatType,
  LinearFilter,
  LinearSRGBColorSpace,
  RGBAFormat,
  UnsignedByteType,
  WebGLCubeRenderTarget,
  WebGLRenderTarget,
  type Texture,
  type WebGLRenderer,
} from 'three';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { skipObjectIds } from '../core/objectIds';
import { fullScreenQuad } from '../core/fullScreenQuad';
import { waitForGpu } from '../core/gpuWait';
import { skyToCubeUvFragmentShader } from './skyToCubeUv.glsl';

// The sky image is prepared once, before the first frame, into the four
// resources that light the city: environment cube (sky and fog colour),
// irradiance cube (diffuse light), prefiltered atlas (specular light by
// roughness) and the BRDF table (split-sum scale and bias). The irradiance
// cube, the prefiltered atlas and the BRDF table depend on nothing but the
// sky image: the build computes them (tools/envgen) and the page loads them.

export const ENVIRONMENT_CUBE_SIZE = 1024;
export const IRRADIANCE_CUBE_SIZE = 256;
export const BRDF_LUT_SIZE = 512;

/** Six faces (+X, −X, +Y, −Y, +Z, −Z) of 256 × 256 RGBA bytes, rows in upload order. */
export const IRRADIANCE_FILE = 'irradiance.bin';
/** 512 × 512 red-green byte pairs, rows in upload order (roughness 0 first). */
export const BRDF_FILE = 'brdf.bin';
/**
 * The prefiltered atlas's blurred levels (all but the first) in turn, each
 * its block of 3 × 2 face tiles with rows in upload order, as RGBA half
 * floats (little-endian).
 */
export const PREFILTER_FILE = 'prefilter.bin';

/**
 * Face size of the prefiltered atlas's sharpest level: three.js's PMREM
 * generator takes the largest power of two not above a quarter of the sky
 * image's width (2048 texels).
 */
export const PREFILTERED_CUBE_SIZE = 512;

/** A level's block of face tiles in the atlas: face size and first texel. */
export interface AtlasLevel {
  size: number;
  x: number;
  y: number;
}

/** Smallest face size; further, blurrier levels repeat it side by side. */
const MIN_FACE_SIZE = 16;
const EXTRA_LEVELS = 6;

/**
 * The PMREM generator's atlas for faces of `cubeSize` (a power of two, at
 * least 16): 3 · max(size, 112) × 4 · size texels, the levels halving the
 * face size down to 16 texels, then six more 16-texel levels in a row.
 */
export function prefilteredAtlasLayout(cubeSize: number): { width: number; height: number; levels: AtlasLevel[] } {
  const halvings = Math.log2(cubeSize / MIN_FACE_SIZE);
  const levels: AtlasLevel[] = [];
  for (let i = 0; i <= halvings + EXTRA_LEVELS; i++) {
    const size = Math.max(cubeSize / 2 ** i, MIN_FACE_SIZE);
    levels.push({ size, x: 3 * size * Math.max(i - halvings, 0), y: 4 * (cubeSize - size) });
  }
  return { width: 3 * Math.max(cubeSize, 7 * MIN_FACE_SIZE), height: 4 * cubeSize, levels };
}

/**
 * three.js identifiers (four draws of the page's random source each) that
 * the start-up order still takes for objects no longer made, so that the
 * occlusion kernel drawn later stays at its place in the seeded sequence.
 * Convolving the cube on the GPU took 16 (cube target, material, geometry,
 * mesh, cube camera); loading it takes 14 (cube and face textures). The
 * PMREM generator took 49 for the sky (its targets, level geometries,
 * materials and the meshes it drew); drawing the atlas's first level and
 * loading the others takes 5 (the atlas's target and the drawing material).
 * Drawing the table took 5 (render target, material); loading it takes 2.
 */
const RETIRED_IDENTIFIERS = { irradianceCube: 16 - 14, prefiltered: 49 - 5, brdfLut: 5 - 2 };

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

/** A file of the build: its address, or the answer to a request already under way. */
export type EnvironmentFile = string | Promise<Response>;

/**
 * Asks for a file now, so that the host unpacks it while the page goes on;
 * a failure shows where the answer is awaited.
 */
function requestFile(url: string): Promise<Response> {
  const response = fetch(url);
  response.catch(() => undefined);
  return response;
}

/**
 * The bytes of `file`, which must number `expected`. The host answers a path
 * it does not hold with the entry document, so a missing file shows here as
 * a wrong length.
 */
async function fetchBytes(file: EnvironmentFile, expected: number, layout: string): Promise<Uint8Array<ArrayBuffer>> {
  const response = await (typeof file === 'string' ? fetch(file) : file);
  const bytes = new Uint8Array(await response.arrayBuffer());
  if (bytes.length !== expected) {
    throw new Error(
      `${response.url || String(file)} holds ${bytes.length} bytes (HTTP ${response.status}), not the ${expected} of ${layout}; ` +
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
export async function createIrradianceCube(renderer: WebGLRenderer, file: EnvironmentFile = IRRADIANCE_FILE): Promise<CubeTexture> {
  const start = startStep(renderer);
  const size = IRRADIANCE_CUBE_SIZE;
  const faceBytes = 4 * size * size;
  const bytes = await fetchBytes(file, 6 * faceBytes, `six ${size} × ${size} RGBA faces`);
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
 * The specular light of the environment by roughness: three.js's prefiltered
 * atlas of the sky (PMREM, 1536 × 2048 half floats), read by the cube-UV
 * rule. Its sharpest level, the sky projected onto the cube, is drawn here
 * as the generator drew it; the blurred levels, the generator's work, are
 * the build's (tools/envgen). The rest of the atlas, which nothing reads,
 * stays 0 as in the generator's target.
 */
export async function createPrefilteredEnvironment(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  file: EnvironmentFile = PREFILTER_FILE,
  cubeSize = PREFILTERED_CUBE_SIZE,
): Promise<WebGLRenderTarget> {
  const start = startStep(renderer);
  const { width, height, levels } = prefilteredAtlasLayout(cubeSize);
  const blurred = levels.slice(1);
  const texels = blurred.reduce((sum, level) => sum + 6 * level.size * level.size, 0);
  const bytes = await fetchBytes(file, 8 * texels, `${blurred.length} levels of a ${width} × ${height} half-float atlas`);

  const target = new WebGLRenderTarget(width, height, {
    type: HalfFloatType,
    format: RGBAFormat,
    colorSpace: LinearSRGBColorSpace,
    minFilter: LinearFilter,
    magFilter: LinearFilter,
    generateMipmaps: false,
    depthBuffer: false,
  });
  target.texture.mapping = CubeUVReflectionMapping;
  drawSharpestLevel(renderer, target, skyTexture, cubeSize);

  uploadBlocks(renderer, target, new Uint16Array(bytes.buffer, bytes.byteOffset, 4 * texels), blurred);
  skipObjectIds(RETIRED_IDENTIFIERS.prefiltered);
  logDuration('prefilter map', renderer, start);
  return target;
}

/**
 * Each level's block of half floats straight from the file into its place in
 * the target's texture: one upload per level with the default row layout,
 * and no copy of the atlas. (three.js's copyTextureToTexture, which takes a
 * texture object per block and sets a row length, measured slower in the
 * host.)
 */
function uploadBlocks(renderer: WebGLRenderer, target: WebGLRenderTarget, halves: Uint16Array, levels: AtlasLevel[]): void {
  const gl = renderer.getContext() as WebGL2RenderingContext;
  const texture = (renderer.properties.get(target.texture) as { __webglTexture: WebGLTexture }).__webglTexture;
  renderer.state.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 4);
  gl.pixelStorei(gl.UNPACK_ROW_LENGTH, 0);
  let read = 0;
  for (const { size, x, y } of levels) {
    gl.texSubImage2D(gl.TEXTURE_2D, 0, x, y, 3 * size, 2 * size, gl.RGBA, gl.HALF_FLOAT, halves, read);
    read += 4 * 6 * size * size;
  }
  renderer.state.bindTexture(gl.TEXTURE_2D, null);
}

/** The atlas's first level: the sky in each texel's direction, drawn on the level's 3 × 2 face tiles. */
function drawSharpestLevel(renderer: WebGLRenderer, target: WebGLRenderTarget, skyTexture: Texture, cubeSize: number): void {
  const material = fullScreenMaterial({
    name: 'skyToCubeUvMaterial',
    uniforms: { envMap: { value: skyTexture }, faceSize: { value: cubeSize } },
    fragmentShader: skyToCubeUvFragmentShader,
  });
  const previous = renderer.getRenderTarget();
  target.viewport.set(0, 0, 3 * cubeSize, 2 * cubeSize);
  renderer.setRenderTarget(target);
  fullScreenQuad.material = material;
  fullScreenQuad.render(renderer);
  target.viewport.set(0, 0, target.width, target.height);
  renderer.setRenderTarget(previous);
  material.dispose();
}

/**
 * The split-sum BRDF table over (NdotV, roughness), made by the build: red
 * and green hold the scale and bias, blue 0 and alpha 1.
 */
export async function createBrdfLut(renderer: WebGLRenderer, file: EnvironmentFile = BRDF_FILE): Promise<Texture> {
  const start = startStep(renderer);
  const size = BRDF_LUT_SIZE;
  const pairs = await fetchBytes(file, 2 * size * size, `${size} × ${size} red-green pairs`);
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
  irradiance: EnvironmentFile;
  prefilter: EnvironmentFile;
  brdf: EnvironmentFile;
}

export const ENVIRONMENT_SOURCES: EnvironmentSources = {
  environmentCubeSize: ENVIRONMENT_CUBE_SIZE,
  irradiance: IRRADIANCE_FILE,
  prefilter: PREFILTER_FILE,
  brdf: BRDF_FILE,
};

/**
 * The sources with each file asked for now: the show does so first thing,
 * so that the host unpacks them while the city is generated.
 */
export function requestEnvironmentFiles(sources: EnvironmentSources): EnvironmentSources {
  const request = (file: EnvironmentFile) => (typeof file === 'string' ? requestFile(file) : file);
  return {
    ...sources,
    irradiance: request(sources.irradiance),
    prefilter: request(sources.prefilter),
    brdf: request(sources.brdf),
  };
}

export async function prepareEnvironment(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  sources: EnvironmentSources = ENVIRONMENT_SOURCES,
): Promise<Environment> {
  const environmentCube = createEnvironmentCube(renderer, skyTexture, sources.environmentCubeSize);
  return {
    environmentCube,
    irradianceCube: await createIrradianceCube(renderer, sources.irradiance),
    prefiltered: await createPrefilteredEnvironment(renderer, skyTexture, sources.prefilter),
    brdfLut: await createBrdfLut(renderer, sources.brdf),
  };
}
