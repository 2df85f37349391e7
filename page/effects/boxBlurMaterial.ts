import { Vector2 } from 'three';
import { fullScreenMaterial } from '../render/core/fullScreenMaterial';
import { boxBlurFragmentShader } from './boxBlurMaterial.glsl';

/**
 * The one 3 × 3 box blur, shared by the occlusion and reflection passes; each
 * sets `src` and `u_resolution` (the size of the target drawn) before drawing.
 */
export const boxBlurMaterial = fullScreenMaterial({
  name: 'boxBlurMaterial',
  uniforms: {
    src: { value: null },
    u_resolution: { value: new Vector2() },
  },
  fragmentShader: boxBlurFragmentShader,
});
