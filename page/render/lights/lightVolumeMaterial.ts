// The material of the point lights' per-frame state: drawn by the
// light-volume pass over one texel per light it keeps, it makes each light's
// flicker decision (the text image raises the chance of being on) and places
// the light in view space.
import { Matrix4 } from 'three';
import { blackTextImage } from '../text/blackTextImage';
import { fullScreenMaterial } from '../core/fullScreenMaterial';
import { LIGHT_TEXTURE_WIDTH } from './lightTiles';
import { lightVolumeFragmentShader } from './lightVolumeMaterial.glsl';

/**
 * Shared by both light sets; the world binds the text camera's matrices and
 * the half beat, the pipeline the text image, the light-volume pass the rest
 * each frame.
 */
export const lightVolumeMaterial = fullScreenMaterial({
  name: 'LightVolumeMaterial',
  fragmentShader: lightVolumeFragmentShader,
  defines: { LIGHT_TEXTURE_WIDTH, LIGHT_TEXTURE_SHIFT: Math.log2(LIGHT_TEXTURE_WIDTH) },
  uniforms: {
    u_time: { value: 0 },
    uiTexture: { value: blackTextImage },
    textProjectionMatrix: { value: new Matrix4() },
    textViewMatrix: { value: new Matrix4() },
    cameraViewMatrix: { value: new Matrix4() },
    lightInputs: { value: null },
  },
});
