import {
  AdditiveBlending,
  Vector2,
  type PerspectiveCamera,
  type ShaderMaterial,
  type Texture,
  type WebGLRenderer,
  type WebGLRenderTarget,
} from 'three';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { gBufferReadUniforms } from '../render/gbuffer/gBufferRead.glsl';
import { onGeometry } from '../render/core/geometryStencil';
import { clearTarget } from '../render/core/clearTarget';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { PipelinePass } from '../render/core/pipelinePass';
import { createFloatTarget, disposeKeepingDepth } from '../render/core/renderTargets';
import { boxBlurMaterial } from './boxBlurMaterial';
import { PositionBounds } from './positionBounds';
import { ssrCompositeFragmentShader, ssrFragmentShader } from './ssrPass.glsl';

/** Upper bound of the ray march, in one-pixel steps. */
export const MAX_STEPS = 2400;

/**
 * Size of the half-size blur buffer: halves not rounded. Its texel count is
 * the integer part; the resolution uniform gets the size itself.
 */
export function ssrBlurSize(width: number, height: number): Vector2 {
  return new Vector2(width / 2, height / 2);
}

/**
 * Adds the specular light to the composer image: on smooth pixels a
 * reflection found by marching the screen, taken from the previous frame's
 * saved image, blurred; elsewhere the light buffer's specular sum. Draws over
 * `read` on geometry pixels.
 */
export class SSRPass extends PipelinePass {
  readonly gBuffer: WebGLRenderTarget;
  /** Full size, on the shared depth-stencil texture so that the geometry mark applies. */
  readonly ssrBuffer: WebGLRenderTarget;
  readonly blurBuffer: WebGLRenderTarget;
  readonly camera: PerspectiveCamera;
  readonly #bounds: PositionBounds;
  readonly #ssrMaterial: ShaderMaterial;
  readonly #compositeMaterial: ShaderMaterial;
  readonly #ssrSize: Vector2;
  readonly #blurSize: Vector2;
  readonly #readSize = new Vector2();

  constructor(
    gBuffer: WebGLRenderTarget,
    camera: PerspectiveCamera,
    reflectionSource: Texture,
    specular: Texture,
    brdfTable: Texture,
  ) {
    super('SSRPass');
    this.needsSwap = false;
    this.gBuffer = gBuffer;
    // The geometry buffer has the window's size at start-up.
    this.#ssrSize = new Vector2(gBuffer.width, gBuffer.height);
    this.#blurSize = ssrBlurSize(gBuffer.width, gBuffer.height);
    // It attaches the geometry buffer's depth-stencil texture, which is not the pass's.
    this.ssrBuffer = this.own(
      createFloatTarget(gBuffer.width, gBuffer.height, { stencilBuffer: true, depthTexture: gBuffer.depthTexture }),
      disposeKeepingDepth,
    );
    this.blurBuffer = this.own(createFloatTarget(this.#blurSize.x, this.#blurSize.y));
    this.camera = camera;
    this.#bounds = this.own(new PositionBounds(gBuffer.textures[2], gBuffer.width, gBuffer.height));

    this.#ssrMaterial = this.own(
      fullScreenMaterial({
        name: 'ssrMaterial',
        uniforms: {
          reflectionSource: { value: reflectionSource },
          ...gBufferReadUniforms(gBuffer),
          brdfLUT: { value: brdfTable },
          resolution: { value: this.#ssrSize },
          projection: { value: camera.projectionMatrix },
          cameraNear: { value: camera.near },
          tileLow: { value: this.#bounds.fine.textures[0] },
          tileHigh: { value: this.#bounds.fine.textures[1] },
          coarseTileLow: { value: this.#bounds.coarse.textures[0] },
          coarseTileHigh: { value: this.#bounds.coarse.textures[1] },
        },
        fragmentShader: ssrFragmentShader,
        // The depth has just been cleared: the test never rejects.
        depthTest: true,
        depthWrite: true,
        ...onGeometry,
      }),
    );
    this.#compositeMaterial = this.own(
      fullScreenMaterial({
        name: 'ssrCompositeMaterial',
        uniforms: {
          ssr: { value: this.ssrBuffer.texture },
          specular: { value: specular },
          resolution: { value: this.#readSize },
        },
        fragmentShader: ssrCompositeFragmentShader,
        // Alpha 1: adds the colour, and 1 to the image's alpha.
        blending: AdditiveBlending,
        ...onGeometry,
      }),
    );
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget): void {
    // 1. Reflections of smooth geometry pixels; sky pixels keep the clear
    // colour, black with full coverage. The march passes over tiles by
    // their position boxes, made from this frame's geometry buffer first.
    this.#bounds.update(renderer);
    const ssr = this.#ssrMaterial.uniforms;
    ssr.projection.value = this.camera.projectionMatrix;
    // The march works in the main camera's view space, so its near plane
    // (not the full-screen triangle's camera's) is the one rays are cut at.
    ssr.cameraNear.value = this.camera.near;
    renderer.setRenderTarget(this.ssrBuffer);
    clearTarget(renderer, true, true, false);
    fullScreenQuad.material = this.#ssrMaterial;
    fullScreenQuad.render(renderer);

    // 2, 3. Blur through the half-size buffer and back.
    const blur = boxBlurMaterial.uniforms;
    fullScreenQuad.material = boxBlurMaterial;
    blur.src.value = this.ssrBuffer.texture;
    blur.u_resolution.value.copy(this.#blurSize);
    renderer.setRenderTarget(this.blurBuffer);
    fullScreenQuad.render(renderer);
    blur.src.value = this.blurBuffer.texture;
    blur.u_resolution.value.copy(this.#ssrSize);
    renderer.setRenderTarget(this.ssrBuffer);
    fullScreenQuad.render(renderer);

    // 4. Onto the composer image, geometry pixels only.
    this.#readSize.set(read.width, read.height);
    renderer.setRenderTarget(read);
    fullScreenQuad.material = this.#compositeMaterial;
    fullScreenQuad.render(renderer);
  }
}
