import {
  Matrix4,
  Vector2,
  type ShaderMaterial,
  type CubeTexture,
  type PerspectiveCamera,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { fullScreenQuad } from '../core/fullScreenQuad';
import { PipelinePass } from '../core/pipelinePass';
import { skyFragmentShader } from './skyPass.glsl';

/**
 * Background and distance fog in one: writes the read image, faded towards
 * the environment cube's colour by view distance, over every pixel of write.
 */
export class SkyPass extends PipelinePass {
  readonly camera: PerspectiveCamera;
  readonly gBuffer: WebGLRenderTarget;
  /** Exposure of the sky colour. */
  exposure = 0.1;
  /** Gamma applied to the sky colour before the exposure. */
  gamma = 2.2;
  /** Density of the distance fade, per world unit. */
  fogAmount = 0.001;
  readonly #material: ShaderMaterial;

  constructor(gBuffer: WebGLRenderTarget, environmentCubeTexture: CubeTexture, camera: PerspectiveCamera) {
    super('SkyPass');
    this.camera = camera;
    this.gBuffer = gBuffer;
    this.#material = this.own(
      fullScreenMaterial({
        name: 'skyMaterial',
        uniforms: {
          src: { value: null },
          gPositionMetalness: { value: gBuffer.textures[2] },
          envMap: { value: environmentCubeTexture },
          u_resolution: { value: new Vector2() },
          inverseProjection: { value: new Matrix4() },
          inverseViewMatrix: { value: new Matrix4() },
          gamma: { value: this.gamma },
          exposure: { value: this.exposure },
          fogAmount: { value: this.fogAmount },
        },
        fragmentShader: skyFragmentShader,
      }),
    );
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget, write: WebGLRenderTarget): void {
    const uniforms = this.#material.uniforms;
    uniforms.src.value = read.texture;
    uniforms.gPositionMetalness.value = this.gBuffer.textures[2];
    uniforms.inverseProjection.value = this.camera.projectionMatrixInverse;
    uniforms.inverseViewMatrix.value = this.camera.matrixWorld;
    uniforms.u_resolution.value.set(write.width, write.height);
    uniforms.exposure.value = this.exposure;
    uniforms.gamma.value = this.gamma;
    uniforms.fogAmount.value = this.fogAmount;

    renderer.setRenderTarget(write);
    fullScreenQuad.material = this.#material;
    fullScreenQuad.render(renderer);
  }
}
