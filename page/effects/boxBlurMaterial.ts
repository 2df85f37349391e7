import { FrontSide, GLSL3, NoBlending, ShaderMaterial, Vector2 } from 'three';
import { fullScreenVertexShader } from '../render/pipelinePass';
import { boxBlurFragmentShader } from './boxBlurMaterial.glsl';

/**
 * The one 3 × 3 box blur, shared by the occlusion and reflection passes; each
 * sets `src` and `u_resolution` (the size of the target drawn) before drawing.
 */
export const boxBlurMaterial = new ShaderMaterial({
  name: 'boxBlurMaterial',
  glslVersion: GLSL3,
  uniforms: {
    src: { value: null },
    u_resolution: { value: new Vector2() },
  },
  vertexShader: fullScreenVertexShader,
  fragmentShader: boxBlurFragmentShader,
  side: FrontSide,
  blending: NoBlending,
  // Every pixel is rewritten; no depth may reject it.
  depthTest: false,
  depthWrite: false,
});
