// GLSL shared by several materials and passes. Include these strings in a
// shader's source instead of repeating their text.

/** The five geometry-buffer outputs that every opaque material writes. */
export const gBufferOutputs = /* glsl */ `
layout(location = 0) out vec4 gColorAo;
layout(location = 1) out vec4 gNormalRoughness;
layout(location = 2) out vec4 gPositionMetalness;
layout(location = 3) out vec4 gEmission;
layout(location = 4) out vec4 gVelocity;
`;

/** π for every shader that needs it. */
export const piGlsl = /* glsl */ `
#define PI 3.14159265359
`;

/** The two light-buffer outputs of the passes that add light to geometry pixels. */
export const lightBufferOutputs = /* glsl */ `
layout(location = 0) out vec4 diffuseColorOut;
layout(location = 1) out vec4 specularColorOut;
`;

/** Screen-space motion: current minus previous position in normalised device coordinates. */
export const screenVelocity = /* glsl */ `
vec2 screenVelocity(vec4 positionCS, vec4 previousPositionCS) {
  return positionCS.xy / positionCS.w - previousPositionCS.xy / previousPositionCS.w;
}
`;

/**
 * View-space z that the geometry pass writes on every pixel that no geometry
 * covers: far beyond any distance the later passes tell apart. It is the most
 * negative finite 16-bit float, because the geometry buffer holds half floats:
 * a larger magnitude such as -100000 would be stored as -Infinity or NaN,
 * depending on the GPU.
 */
export const SKY_VIEW_Z = -65504;

export const skyViewZ = /* glsl */ `
const float SKY_VIEW_Z = ${SKY_VIEW_Z.toFixed(1)};
`;
