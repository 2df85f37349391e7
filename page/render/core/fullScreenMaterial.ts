import { FrontSide, GLSL3, NoBlending, ShaderMaterial, type ShaderMaterialParameters } from 'three';
import { fullScreenVertexShader } from './fullScreenQuad';

/** What a full-screen material chooses: the vertex stage and the GLSL version are fixed. */
export type FullScreenMaterialParameters = Omit<ShaderMaterialParameters, 'vertexShader' | 'glslVersion'> & {
  name: string;
  fragmentShader: string;
};

/**
 * A material for the shared full-screen triangle: GLSL ES 3.00 with
 * fullScreenVertexShader, front side; unless `parameters` say otherwise, no
 * blending and neither depth test nor depth write, so the depth left in the
 * target neither rejects nor keeps its fragments.
 */
export function fullScreenMaterial(parameters: FullScreenMaterialParameters): ShaderMaterial {
  return new ShaderMaterial({
    glslVersion: GLSL3,
    vertexShader: fullScreenVertexShader,
    side: FrontSide,
    blending: NoBlending,
    depthTest: false,
    depthWrite: false,
    ...parameters,
  });
}
