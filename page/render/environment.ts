import {
  BackSide,
  BoxGeometry,
  CubeCamera,
  FrontSide,
  GLSL3,
  LinearFilter,
  Mesh,
  NoBlending,
  type PerspectiveCamera,
  PMREMGenerator,
  RGBAFormat,
  ShaderMaterial,
  UnsignedByteType,
  Vector2,
  WebGLCubeRenderTarget,
  WebGLRenderTarget,
  type CubeTexture,
  type Texture,
  type WebGLRenderer,
} from 'three';
import {
  brdfFragmentShader,
  irradianceFragmentShader,
  irradianceVertexShader,
} from './environment.glsl';
import { fullScreenQuad, fullScreenVertexShader, waitForGpu } from './pipelinePass';

// The sky image is prepared once, before the first frame, into the four
// resources that light the city: environment cube (sky and fog colour),
// irradiance cube (diffuse light), prefiltered atlas (specular light by
// roughness) and the BRDF table (split-sum scale and bias).

export const ENVIRONMENT_CUBE_SIZE = 1024;
/**
 * A test build of the page may ask for a smaller irradiance cube through
 * VITE_IRRADIANCE_CUBE_SIZE: at full size the convolution takes many minutes
 * on a CPU rasterizer, and irradiance is smooth enough to look the same.
 */
export const IRRADIANCE_CUBE_SIZE = irradianceCubeSize(import.meta.env.VITE_IRRADIANCE_CUBE_SIZE);

function irradianceCubeSize(requested: unknown): number {
  const size = Number(requested);
  return Number.isInteger(size) && size >= 1 && size <= 256 ? size : 256;
}
export const BRDF_LUT_SIZE = 512;

/** Compression of the irradiance into [0, 1) before 8-bit storage. */
const IRRADIANCE_EXPOSURE = 0.1;

/**
 * Runs one preparation step and logs its duration ("<label> 12.3 ms"). The GPU
 * is waited for, so that the figure is the step's own and not its issue time.
 */
function timed<T>(label: string, renderer: WebGLRenderer, step: () => T): T {
  const start = performance.now();
  const result = step();
  waitForGpu(renderer);
  console.log(label, (performance.now() - start).toFixed(1), 'ms');
  return result;
}

/** The sky image projected onto a cube; texel type, filters and mipmapping follow the sky texture. */
export function createEnvironmentCube(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  size = ENVIRONMENT_CUBE_SIZE,
): WebGLCubeRenderTarget {
  return new WebGLCubeRenderTarget(size).fromEquirectangularTexture(renderer, skyTexture);
}

/**
 * Rows of a cube face convolved between two yields to the event loop: on a CPU
 * rasterizer the whole convolution takes minutes, and keys (Escape) must still
 * be handled meanwhile.
 */
const IRRADIANCE_STRIP_ROWS = 16;

const yieldToEvents = (): Promise<void> => new Promise((resolve) => setTimeout(resolve, 0));

/** Diffuse irradiance of the environment per world direction, 8 bits per channel. */
export async function createIrradianceCube(
  renderer: WebGLRenderer,
  environmentCubeTexture: CubeTexture,
  size = IRRADIANCE_CUBE_SIZE,
): Promise<WebGLCubeRenderTarget> {
  const start = performance.now();
  const target = new WebGLCubeRenderTarget(size, {
    format: RGBAFormat,
    type: UnsignedByteType,
    minFilter: LinearFilter,
    magFilter: LinearFilter,
    generateMipmaps: false,
    depthBuffer: false,
  });
  const material = new ShaderMaterial({
    name: 'irradianceMaterial',
    glslVersion: GLSL3,
    uniforms: { envMap: { value: environmentCubeTexture }, exposure: { value: IRRADIANCE_EXPOSURE } },
    vertexShader: irradianceVertexShader,
    fragmentShader: irradianceFragmentShader,
    side: BackSide,
    blending: NoBlending,
    depthTest: false,
    depthWrite: false,
  });
  const cube = new Mesh(new BoxGeometry(1, 1, 1), material);
  const cubeCamera = new CubeCamera(0.1, 10, target);
  cubeCamera.coordinateSystem = renderer.coordinateSystem;
  cubeCamera.updateCoordinateSystem();
  cubeCamera.updateMatrixWorld();

  // Each face in strips, as the cube camera would draw it in one go.
  const previous = renderer.getRenderTarget();
  target.scissorTest = true;
  for (let face = 0; face < 6; face++) {
    for (let row = 0; row < size; row += IRRADIANCE_STRIP_ROWS) {
      target.scissor.set(0, row, size, Math.min(IRRADIANCE_STRIP_ROWS, size - row));
      renderer.setRenderTarget(target, face);
      renderer.render(cube, cubeCamera.children[face] as PerspectiveCamera);
      waitForGpu(renderer);
      await yieldToEvents();
    }
  }
  target.scissorTest = false;
  target.scissor.set(0, 0, size, size);
  renderer.setRenderTarget(previous);

  cube.geometry.dispose();
  material.dispose();
  console.log('irradiance map', (performance.now() - start).toFixed(1), 'ms');
  return target;
}

/**
 * three.js's prefiltered environment of the sky image: one half-float atlas
 * of the cube at decreasing sizes and increasing blur (1536 × 2048 for a
 * 2048-texel-wide sky).
 */
export function createPrefilteredEnvironment(renderer: WebGLRenderer, skyTexture: Texture): WebGLRenderTarget {
  return timed('prefilter map', renderer, () => {
    const generator = new PMREMGenerator(renderer);
    generator.compileEquirectangularShader();
    const target = generator.fromEquirectangular(skyTexture);
    generator.dispose();
    return target;
  });
}

/** The split-sum BRDF table over (NdotV, roughness); red and green used. */
export function createBrdfLut(renderer: WebGLRenderer, size = BRDF_LUT_SIZE): Texture {
  return timed('brdf lut', renderer, () => {
    const target = new WebGLRenderTarget(size, size, {
      format: RGBAFormat,
      type: UnsignedByteType,
      minFilter: LinearFilter,
      magFilter: LinearFilter,
      generateMipmaps: false,
      depthBuffer: false,
    });
    const material = new ShaderMaterial({
      name: 'brdfLutMaterial',
      glslVersion: GLSL3,
      uniforms: { u_resolution: { value: new Vector2(size, size) } },
      vertexShader: fullScreenVertexShader,
      fragmentShader: brdfFragmentShader,
      side: FrontSide,
      blending: NoBlending,
      depthTest: false,
      depthWrite: false,
    });
    renderer.setRenderTarget(target);
    fullScreenQuad.material = material;
    fullScreenQuad.render(renderer);
    renderer.setRenderTarget(null);
    material.dispose();
    return target.texture;
  });
}

/** The four prepared resources, made once in this order. */
export interface Environment {
  environmentCube: WebGLCubeRenderTarget;
  irradianceCube: WebGLCubeRenderTarget;
  prefiltered: WebGLRenderTarget;
  brdfLut: Texture;
}

/** Texels per edge of the prepared resources (per face for the cubes). */
export interface EnvironmentSizes {
  environmentCube: number;
  irradianceCube: number;
  brdfLut: number;
}

export const ENVIRONMENT_SIZES: EnvironmentSizes = {
  environmentCube: ENVIRONMENT_CUBE_SIZE,
  irradianceCube: IRRADIANCE_CUBE_SIZE,
  brdfLut: BRDF_LUT_SIZE,
};

/** Smaller sizes serve tests, where the irradiance convolution at full size takes a minute. */
export async function prepareEnvironment(
  renderer: WebGLRenderer,
  skyTexture: Texture,
  sizes: EnvironmentSizes = ENVIRONMENT_SIZES,
): Promise<Environment> {
  const environmentCube = createEnvironmentCube(renderer, skyTexture, sizes.environmentCube);
  return {
    environmentCube,
    irradianceCube: await createIrradianceCube(renderer, environmentCube.texture, sizes.irradianceCube),
    prefiltered: createPrefilteredEnvironment(renderer, skyTexture),
    brdfLut: createBrdfLut(renderer, sizes.brdfLut),
  };
}
