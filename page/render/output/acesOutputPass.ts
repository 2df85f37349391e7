import { ShaderPass } from 'three/examples/jsm/postprocessing/ShaderPass.js';
import { ACESFilmicToneMappingShader } from 'three/examples/jsm/shaders/ACESFilmicToneMappingShader.js';

/**
 * The last pass: three.js's ACES filmic curve (input / 0.6 at exposure 1,
 * clamped to [0, 1]) from the composer's read buffer onto the canvas, with no
 * colour-space step after it. It has no name, so its sheet object is
 * "RenderPass", and no number fields: the exposure is not animatable.
 */
export function createAcesOutputPass(): ShaderPass {
  return new ShaderPass(ACESFilmicToneMappingShader);
}
