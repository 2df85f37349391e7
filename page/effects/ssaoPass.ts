import {
  ClampToEdgeWrapping,
  DataTexture,
  FloatType,
  NearestFilter,
  RedFormat,
  RepeatWrapping,
  RGBAFormat,
  Vector2,
  Vector3,
  WebGLRenderTarget,
  type PerspectiveCamera,
  type ShaderMaterial,
  type WebGLRenderer,
} from 'three';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { PipelinePass } from '../render/core/pipelinePass';
import { boxBlurMaterial } from './boxBlurMaterial';
import { ssaoFragmentShader } from './ssaoPass.glsl';

/** Edge of the square noise tile, texels. */
export const NOISE_SIZE = 12;

/**
 * 144 rotation vectors (2·r − 1, 2·r − 1, 0, 0), RGBA float, in storage
 * order; draws 288 values.
 */
export function createSsaoNoise(random: () => number): Float32Array<ArrayBuffer> {
  const data = new Float32Array(NOISE_SIZE * NOISE_SIZE * 4);
  for (let t = 0; t < NOISE_SIZE * NOISE_SIZE; t++) {
    data[4 * t] = 2 * random() - 1;
    data[4 * t + 1] = 2 * random() - 1;
  }
  return data;
}

/**
 * Samples in the unit half-ball on +z, three floats each; later samples reach
 * farther out (scale 0.1 + 0.9 · (i / size)²). Draws four values per sample.
 */
export function createSsaoKernel(size: number, random: () => number): Float32Array {
  const kernel = new Float32Array(3 * size);
  const sample = new Vector3();
  for (let i = 0; i < size; i++) {
    sample.set(2 * random() - 1, 2 * random() - 1, random()).normalize();
    sample.multiplyScalar(random());
    const scale = i / size;
    sample.multiplyScalar(0.1 + 0.9 * scale * scale);
    sample.toArray(kernel, 3 * i);
  }
  return kernel;
}

function occlusionTarget(width: number, height: number): WebGLRenderTarget {
  return new WebGLRenderTarget(width, height, {
    format: RedFormat,
    type: FloatType,
    minFilter: NearestFilter,
    magFilter: NearestFilter,
    wrapS: ClampToEdgeWrapping,
    wrapT: ClampToEdgeWrapping,
    generateMipmaps: false,
    depthBuffer: true,
  });
}

/**
 * Screen-space ambient occlusion from the geometry buffer's positions and
 * normals, box-blurred into `ssaoBuffer` (red: 1 open, less where occluded).
 * Touches neither composer buffer.
 */
export class SSAOPass extends PipelinePass {
  readonly gBuffer: WebGLRenderTarget;
  /** Blurred occlusion, the pass's result. */
  readonly ssaoBuffer: WebGLRenderTarget;
  /** Raw occlusion. */
  readonly ssaoBuffer2: WebGLRenderTarget;
  readonly camera: PerspectiveCamera;
  readonly noiseTexture: DataTexture;
  readonly ssaoKernel: Float32Array;
  /** Samples made at construction; the shader always takes 32. */
  KERNEL_SIZE = 32;
  /** Buffer size relative to the geometry buffer, read at construction. */
  SCALE = 1;
  readonly #material: ShaderMaterial;
  readonly #resolution: Vector2;

  /**
   * `random` is the page's seeded source: the noise draws first, then the
   * kernel, so both are the same on every run.
   */
  constructor(gBuffer: WebGLRenderTarget, camera: PerspectiveCamera, random: () => number) {
    super('SSAOPass');
    this.gBuffer = gBuffer;
    // The geometry buffer has the window's size at start-up.
    this.#resolution = new Vector2(gBuffer.width * this.SCALE, gBuffer.height * this.SCALE);
    this.ssaoBuffer = this.own(occlusionTarget(this.#resolution.x, this.#resolution.y));
    this.ssaoBuffer2 = this.own(occlusionTarget(this.#resolution.x, this.#resolution.y));
    this.camera = camera;

    this.noiseTexture = this.own(
      new DataTexture(createSsaoNoise(random), NOISE_SIZE, NOISE_SIZE, RGBAFormat, FloatType),
    );
    this.noiseTexture.wrapS = RepeatWrapping;
    this.noiseTexture.wrapT = RepeatWrapping;
    this.noiseTexture.minFilter = NearestFilter;
    this.noiseTexture.magFilter = NearestFilter;
    this.noiseTexture.generateMipmaps = false;
    this.noiseTexture.needsUpdate = true;
    this.ssaoKernel = createSsaoKernel(this.KERNEL_SIZE, random);

    // The buffers' own depth is never cleared; a full-screen material does not test it.
    this.#material = this.own(
      fullScreenMaterial({
        name: 'ssaoMaterial',
        uniforms: {
          gNormalRoughness: { value: gBuffer.textures[1] },
          gPositionMetalness: { value: gBuffer.textures[2] },
          noiseTexture: { value: this.noiseTexture },
          ssaoKernel: { value: this.ssaoKernel },
          u_resolution: { value: this.#resolution },
          projection: { value: camera.projectionMatrix },
        },
        fragmentShader: ssaoFragmentShader,
      }),
    );
  }

  pass(renderer: WebGLRenderer): void {
    // The buffers keep their start-up size; the resolution follows them.
    const uniforms = this.#material.uniforms;
    uniforms.projection.value = this.camera.projectionMatrix;
    renderer.setRenderTarget(this.ssaoBuffer2);
    fullScreenQuad.material = this.#material;
    fullScreenQuad.render(renderer);

    boxBlurMaterial.uniforms.src.value = this.ssaoBuffer2.texture;
    boxBlurMaterial.uniforms.u_resolution.value.copy(this.#resolution);
    renderer.setRenderTarget(this.ssaoBuffer);
    fullScreenQuad.material = boxBlurMaterial;
    fullScreenQuad.render(renderer);
  }
}
