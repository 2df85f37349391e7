import { gBufferOutputs, screenVelocity, skyViewZ } from '../core/shaderChunks';

// "Sky gbuffer": the camera-centred box drawn where no geometry wrote the
// stencil; it marks those pixels as sky (position z = SKY_VIEW_Z).

export const skyGBufferVertexShader = /* glsl */ `
precision highp float;

uniform mat4 previousViewMatrix;

out vec4 vPositionCS;
out vec4 vPreviousPositionCS;

void main() {
  vec4 worldPosition = modelMatrix * vec4(position, 1.0);
  vPreviousPositionCS = projectionMatrix * previousViewMatrix * worldPosition;
  vPositionCS = projectionMatrix * viewMatrix * worldPosition;
  gl_Position = vPositionCS;
}
`;

export const skyGBufferFragmentShader = /* glsl */ `
precision highp float;

${gBufferOutputs}
${screenVelocity}
${skyViewZ}

in vec4 vPositionCS;
in vec4 vPreviousPositionCS;

void main() {
  gColorAo = vec4(0.0);
  gNormalRoughness = vec4(0.0);
  gPositionMetalness = vec4(0.0, 0.0, SKY_VIEW_Z, 0.0);
  gEmission = vec4(0.0);
  gVelocity = vec4(screenVelocity(vPositionCS, vPreviousPositionCS), 0.0, 0.0);
}
`;
