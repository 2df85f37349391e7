import {
  FloatType,
  NearestFilter,
  NoBlending,
  RGBAFormat,
  WebGLRenderTarget,
  type Texture,
  type WebGLRenderer,
} from 'three';
import { clearTarget } from '../render/core/clearTarget';
import { fullScreenQuad } from '../render/core/fullScreenQuad';
import { PipelinePass } from '../render/core/pipelinePass';
import { textureCopyMaterial } from '../render/output/textureOutputPass';

/**
 * Keeps a copy of the composer image (alpha 1) for the next frame's
 * reflections. The only image that lives from one frame to the next; before
 * the first save it holds zeros.
 */
export class SavePass extends PipelinePass {
  readonly buffer: WebGLRenderTarget;
  /** Copied instead of the composer's read buffer when given. */
  readonly source: Texture | null;

  constructor(width: number, height: number, source: Texture | null = null) {
    super('SavePass');
    this.needsSwap = false;
    this.buffer = this.own(
      new WebGLRenderTarget(width, height, {
        format: RGBAFormat,
        type: FloatType,
        minFilter: NearestFilter,
        magFilter: NearestFilter,
        generateMipmaps: false,
        depthBuffer: true,
        stencilBuffer: false,
      }),
    );
    this.source = source;
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget): void {
    renderer.setRenderTarget(this.buffer);
    clearTarget(renderer, true, true, false);
    const uniforms = textureCopyMaterial.uniforms;
    textureCopyMaterial.blending = NoBlending;
    uniforms.src.value = this.source ?? read.texture;
    uniforms.intensity.value = 1;
    uniforms.u_resolution.value.set(this.buffer.width, this.buffer.height);
    fullScreenQuad.material = textureCopyMaterial;
    fullScreenQuad.render(renderer);
  }

  /** Back to zeros, as before the first save. */
  forget(renderer: WebGLRenderer): void {
    const alpha = renderer.getClearAlpha();
    renderer.setClearAlpha(0);
    renderer.setRenderTarget(this.buffer);
    clearTarget(renderer, true, true, false);
    renderer.setClearAlpha(alpha);
  }
}
