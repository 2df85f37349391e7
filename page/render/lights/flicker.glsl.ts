// GLSL shared by the lamp, building and light-volume materials: the per-half-beat
// on/off hash and the lookup of the text image seen from the text camera.

/** 1 when the hash of co falls in the top `fraction` of [0, 1), else 0. */
export const flickerGlsl = /* glsl */ `
float flicker(vec4 co, float fraction) {
  float seed = fract(sin(dot(co, vec4(12.9898, 78.233, -23.112, 31.6831))) * 43758.5453);
  return step(1.0 - fraction, seed);
}
`;

/**
 * Texel of the text image under a world point, projected through
 * `projection` × `textViewMatrix`. Off-image points take the edge texel.
 */
export const textLookupGlsl = /* glsl */ `
uniform sampler2D uiTexture;
uniform mat4 textViewMatrix;

vec4 textImageAt(mat4 projection, vec4 worldPoint) {
  vec4 c = projection * textViewMatrix * worldPoint;
  vec2 uv = c.xy / c.w * 0.5 + 0.5;
  return textureLod(uiTexture, uv, 0.0);
}
`;
