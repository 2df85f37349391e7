import { Vector2, type ShaderMaterial, type WebGLRenderer, type WebGLRenderTarget } from 'three';
import { cameraPathKeys, sampleScalarTrack } from '../playback/cameraPath';
import type { FrameTime } from '../playback/frameTime';
import { buildScalarTrack, type KeyframeTrack } from '../playback/keyframeTrack';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { clearTarget } from '../render/core/clearTarget';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { PipelinePass } from '../render/core/pipelinePass';
import { bokehFragmentShader } from './bokehPass.glsl';

/**
 * Depth of field: blurs the composer image by each pixel's distance from the
 * focus plane. Focus distance and blur limit follow the camera path's tracks
 * at the frame's time; only `aperture` of the three settings reaches the
 * shader. Reads `read`, writes `write`.
 */
export class BokehPass extends PipelinePass {
  /** Not used for drawing: the camera path's focus track is. */
  focus = 1;
  /** Blur radius per unit of distance from the focus plane (× 0.01, in texture coordinates). */
  aperture = 0.025;
  /** Not used for drawing: the camera path's blur-limit track is. */
  maxBlur = 0.001;
  readonly gBuffer: WebGLRenderTarget;
  readonly #frame: Readonly<FrameTime>;
  readonly maxBlurAnim: KeyframeTrack;
  readonly focusAnim: KeyframeTrack;
  readonly #material: ShaderMaterial;
  readonly #resolution = new Vector2();

  constructor(gBuffer: WebGLRenderTarget, frame: Readonly<FrameTime>) {
    super('BokehPass');
    this.gBuffer = gBuffer;
    this.#frame = frame;
    this.maxBlurAnim = buildScalarTrack(cameraPathKeys('maxBlur'));
    this.focusAnim = buildScalarTrack(cameraPathKeys('focus'));
    this.#material = this.own(
      fullScreenMaterial({
        name: 'bokehMaterial',
        uniforms: {
          src: { value: null },
          gPositionMetalness: { value: gBuffer.textures[2] },
          focus: { value: 0 },
          aperture: { value: 0 },
          maxBlur: { value: 0 },
          u_resolution: { value: this.#resolution },
        },
        fragmentShader: bokehFragmentShader,
      }),
    );
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget, write: WebGLRenderTarget): void {
    // Clearing write's depth and stencil (the shared texture) removes the geometry mark.
    renderer.setRenderTarget(write);
    clearTarget(renderer, true, true, true);

    const uniforms = this.#material.uniforms;
    uniforms.src.value = read.texture;
    uniforms.focus.value = sampleScalarTrack(this.focusAnim, this.#frame.time);
    uniforms.aperture.value = this.aperture;
    uniforms.maxBlur.value = sampleScalarTrack(this.maxBlurAnim, this.#frame.time);
    this.#resolution.set(read.width, read.height);
    fullScreenQuad.material = this.#material;
    fullScreenQuad.render(renderer);
  }
}
