/**
 * The sharpest level of the prefiltered atlas: the sky image projected onto
 * the six face tiles (+X, +Y, +Z in the first row, −X, −Y, −Z in the
 * second), each face and its one-texel border, as three.js's PMREM generator
 * draws it (EquirectangularToCubeUV). Drawn with the viewport on the level's
 * 3 × 2 tiles; `faceSize` is the tile's edge in texels.
 * source: three.js r169, extras/PMREMGenerator.js
 */
export const skyToCubeUvFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D envMap;
uniform float faceSize;

out vec4 color;

#define RECIPROCAL_PI 0.3183098861837907
#define RECIPROCAL_PI2 0.15915494309189535

// The generator's face orientation for a position (u, v) in [-1, 1]^2 on a face.
vec3 getDirection(vec2 uv, float face) {
  vec3 direction = vec3(uv, 1.0);
  if (face == 0.0) {
    direction = direction.zyx;
  } else if (face == 1.0) {
    direction = direction.xzy;
    direction.xz *= -1.0;
  } else if (face == 2.0) {
    direction.x *= -1.0;
  } else if (face == 3.0) {
    direction = direction.zyx;
    direction.xz *= -1.0;
  } else if (face == 4.0) {
    direction = direction.xzy;
    direction.xy *= -1.0;
  } else {
    direction.z *= -1.0;
  }
  return direction;
}

void main() {
  vec2 tile = floor(gl_FragCoord.xy / faceSize);
  float face = tile.x + 3.0 * tile.y;
  // The tile's quad runs from -1 / (size - 2) to 1 + 1 / (size - 2) across
  // it: the face in [0, 1] with a texel of border each side.
  vec2 texel = gl_FragCoord.xy - faceSize * tile;
  vec2 uv = (texel - 1.0) / (faceSize - 2.0);
  vec3 direction = normalize(getDirection(2.0 * uv - 1.0, face));
  vec2 equirect = vec2(
    atan(direction.z, direction.x) * RECIPROCAL_PI2 + 0.5,
    asin(clamp(direction.y, -1.0, 1.0)) * RECIPROCAL_PI + 0.5);
  color = vec4(texture(envMap, equirect).rgb, 1.0);
}
`;
