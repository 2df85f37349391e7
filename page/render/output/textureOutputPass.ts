import { AdditiveBlending, NoBlending, Vector2, type Texture, type WebGLRenderer, type WebGLRenderTarget } from 'three';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { fullScreenQuad } from '../core/fullScreenQuad';
import { PipelinePass } from '../core/pipelinePass';
import { textureCopyFragmentShader } from './textureOutputPass.glsl';

/**
 * The one texture copy material, shared by the texture output pass and the
 * save pass. Blending and intensity are set by the pass that draws with it.
 */
export const textureCopyMaterial = fullScreenMaterial({
  name: 'textureCopyMaterial',
  uniforms: {
    src: { value: null },
    intensity: { value: 1 },
    u_resolution: { value: new Vector2() },
  },
  fragmentShader: textureCopyFragmentShader,
});

export type TextureOutputMode = 'replace' | 'additive';

/**
 * Draws a texture over the whole composer read buffer: "replace" writes its
 * colour with alpha `intensity`; "additive" adds colour × `intensity`.
 */
export class TextureOutputPass extends PipelinePass {
  readonly texture: Texture;
  readonly mode: TextureOutputMode;
  intensity: number;

  constructor(name: string, texture: Texture, mode: TextureOutputMode = 'replace', intensity = 1) {
    super(name);
    this.needsSwap = false;
    this.texture = texture;
    this.mode = mode;
    this.intensity = intensity;
  }

  pass(renderer: WebGLRenderer, read: WebGLRenderTarget): void {
    const uniforms = textureCopyMaterial.uniforms;
    textureCopyMaterial.blending = this.mode === 'additive' ? AdditiveBlending : NoBlending;
    uniforms.src.value = this.texture;
    uniforms.intensity.value = this.intensity;
    uniforms.u_resolution.value.set(read.width, read.height);
    renderer.setRenderTarget(read);
    fullScreenQuad.material = textureCopyMaterial;
    fullScreenQuad.render(renderer);
  }
}
