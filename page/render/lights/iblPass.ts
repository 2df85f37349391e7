import {
  AdditiveBlending,
  Color,
  Vector2,
  type CubeTexture,
  type PerspectiveCamera,
  type ShaderMaterial,
  type Texture,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import { cubeUvDefines } from '../sky/cubeUv.glsl';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { gBufferReadUniforms } from '../gbuffer/gBufferRead.glsl';
import { onGeometry } from '../core/geometryStencil';
import { iblFragmentShader } from './iblPass.glsl';
import { fullScreenQuad } from '../core/fullScreenQuad';
import { PipelinePass } from '../core/pipelinePass';

/**
 * Adds the image-based diffuse and specular light of every geometry pixel
 * (stencil 1) into the light buffer, on top of the light volumes' sums.
 * Uses only the renderer, not the composer buffers.
 */
export class IBLPass extends PipelinePass {
  readonly camera: PerspectiveCamera;
  readonly gBuffer: WebGLRenderTarget;
  readonly lightBuffer: WebGLRenderTarget;
  constantAmbientLight = new Color(0.1, 0.1, 0.1);
  irradianceIntensity = 1;
  iblGamma = 2.2;
  iblExposure = 1;
  readonly #material: ShaderMaterial;

  constructor(
    camera: PerspectiveCamera,
    gBuffer: WebGLRenderTarget,
    lightBuffer: WebGLRenderTarget,
    ssaoTexture: Texture,
    irradianceCubeTexture: CubeTexture,
    prefilteredTexture: Texture,
    brdfTable: Texture,
  ) {
    super('IBLPass');
    this.needsSwap = false;
    this.camera = camera;
    this.gBuffer = gBuffer;
    this.lightBuffer = lightBuffer;
    this.#material = this.own(
      fullScreenMaterial({
        name: 'iblMaterial',
        // The atlas's reading constants follow its height (2048 for the page's sky).
        defines: cubeUvDefines((prefilteredTexture.image as { height: number }).height),
        uniforms: {
          ...gBufferReadUniforms(gBuffer),
          gEmission: { value: gBuffer.textures[3] },
          ssaoTexture: { value: ssaoTexture },
          irradianceMap: { value: irradianceCubeTexture },
          prefilterMap: { value: prefilteredTexture },
          brdfLUT: { value: brdfTable },
          u_resolution: { value: new Vector2(lightBuffer.width, lightBuffer.height) },
          inverseViewMatrix: { value: camera.matrixWorld },
          u_constantAmbientLight: { value: this.constantAmbientLight },
          u_irradianceIntensity: { value: this.irradianceIntensity },
          exposure: { value: this.iblExposure },
          gamma: { value: this.iblGamma },
        },
        fragmentShader: iblFragmentShader,
        // Both outputs write alpha 1, so this adds them to the light volumes' sums.
        blending: AdditiveBlending,
        ...onGeometry,
      }),
    );
  }

  pass(renderer: WebGLRenderer): void {
    const uniforms = this.#material.uniforms;
    // The camera's world matrix is the inverse view matrix.
    uniforms.inverseViewMatrix.value = this.camera.matrixWorld;
    uniforms.u_resolution.value.set(this.lightBuffer.width, this.lightBuffer.height);
    uniforms.u_constantAmbientLight.value = this.constantAmbientLight;
    uniforms.u_irradianceIntensity.value = this.irradianceIntensity;
    uniforms.exposure.value = this.iblExposure;
    uniforms.gamma.value = this.iblGamma;

    renderer.setRenderTarget(this.lightBuffer);
    fullScreenQuad.material = this.#material;
    fullScreenQuad.render(renderer);
  }
}
