// Reading rule of three.js's prefiltered environment atlas (PMREM): a cube
// direction and a roughness select a face tile at one or two blur levels.
// The layout is the generator's; these functions only read it.
// source: three.js r169, ShaderChunk/cube_uv_reflection_fragment.glsl.js

/** Constants of an atlas of a given height, as the generator lays it out. */
export interface CubeUvSize {
  /** log2 of the sharpest level's face size. */
  maxMip: number;
  texelWidth: number;
  texelHeight: number;
}

/** The atlas is 3 · max(2^maxMip, 7 · 16) texels wide and 4 · 2^maxMip high. */
export function cubeUvSize(atlasHeight: number): CubeUvSize {
  const maxMip = Math.log2(atlasHeight) - 2;
  return {
    maxMip,
    texelWidth: 1 / (3 * Math.max(2 ** maxMip, 7 * 16)),
    texelHeight: 1 / atlasHeight,
  };
}

const glslFloat = (value: number): string => (Number.isInteger(value) ? value.toFixed(1) : String(value));

/** Material defines that `cubeUv` needs, for an atlas of the given height. */
export function cubeUvDefines(atlasHeight: number): Record<string, string> {
  const size = cubeUvSize(atlasHeight);
  return {
    CUBEUV_MAX_MIP: glslFloat(size.maxMip),
    CUBEUV_TEXEL_WIDTH: glslFloat(size.texelWidth),
    CUBEUV_TEXEL_HEIGHT: glslFloat(size.texelHeight),
  };
}

/**
 * getFace, getUV, bilinearCubeUV, roughnessToMip, textureCubeUV. Needs the
 * defines of `cubeUvDefines`.
 */
export const cubeUv = /* glsl */ `
#define cubeUV_minMipLevel 4.0
#define cubeUV_minTileSize 16.0

// Faces 0..5 are +x, +y, +z, -x, -y, -z; ties take the later branch.
float getFace(vec3 direction) {
  vec3 a = abs(direction);
  if (a.x > a.z) {
    if (a.x > a.y) return direction.x > 0.0 ? 0.0 : 3.0;
    return direction.y > 0.0 ? 1.0 : 4.0;
  }
  if (a.z > a.y) return direction.z > 0.0 ? 2.0 : 5.0;
  return direction.y > 0.0 ? 1.0 : 4.0;
}

// Position on the face in [0, 1]^2 (right-handed, the generator's face orientation).
vec2 getUV(vec3 direction, float face) {
  vec2 uv;
  if (face == 0.0) uv = vec2(direction.z, direction.y) / abs(direction.x);
  else if (face == 1.0) uv = vec2(-direction.x, -direction.z) / abs(direction.y);
  else if (face == 2.0) uv = vec2(-direction.x, direction.y) / abs(direction.z);
  else if (face == 3.0) uv = vec2(-direction.z, direction.y) / abs(direction.x);
  else if (face == 4.0) uv = vec2(-direction.x, direction.z) / abs(direction.y);
  else uv = vec2(direction.x, direction.y) / abs(direction.z);
  return 0.5 * (uv + 1.0);
}

// One level: mips below 4 are the extra blurred 16-texel tiles to the right.
vec3 bilinearCubeUV(sampler2D atlas, vec3 direction, float mipInt) {
  float face = getFace(direction);
  float filterInt = max(cubeUV_minMipLevel - mipInt, 0.0);
  mipInt = max(mipInt, cubeUV_minMipLevel);
  float faceSize = exp2(mipInt);
  // A one-texel border on each tile keeps bilinear taps inside it.
  highp vec2 uv = getUV(direction, face) * (faceSize - 2.0) + 1.0;
  if (face > 2.0) {
    uv.y += faceSize;
    face -= 3.0;
  }
  uv.x += face * faceSize;
  uv.x += filterInt * 3.0 * cubeUV_minTileSize;
  uv.y += 4.0 * (exp2(CUBEUV_MAX_MIP) - faceSize);
  uv.x *= CUBEUV_TEXEL_WIDTH;
  uv.y *= CUBEUV_TEXEL_HEIGHT;
  return textureGrad(atlas, uv, vec2(0.0), vec2(0.0)).rgb;
}

// Piecewise-linear knots (roughness, mip) that match the generator's blur per level.
float roughnessToMip(float roughness) {
  if (roughness >= 0.8) return (1.0 - roughness) * (-1.0 - -2.0) / (1.0 - 0.8) + -2.0;
  if (roughness >= 0.4) return (0.8 - roughness) * (2.0 - -1.0) / (0.8 - 0.4) + -1.0;
  if (roughness >= 0.305) return (0.4 - roughness) * (3.0 - 2.0) / (0.4 - 0.305) + 2.0;
  if (roughness >= 0.21) return (0.305 - roughness) * (4.0 - 3.0) / (0.305 - 0.21) + 3.0;
  // log2 of 0 is undefined in GLSL; roughness 0 must still reach the sharpest level.
  return -2.0 * log2(1.16 * max(roughness, 1e-6));
}

vec4 textureCubeUV(sampler2D atlas, vec3 direction, float roughness) {
  float mip = clamp(roughnessToMip(roughness), -2.0, CUBEUV_MAX_MIP);
  float mipF = fract(mip);
  float mipInt = floor(mip);
  vec3 color0 = bilinearCubeUV(atlas, direction, mipInt);
  if (mipF == 0.0) return vec4(color0, 1.0);
  vec3 color1 = bilinearCubeUV(atlas, direction, mipInt + 1.0);
  return vec4(mix(color0, color1, mipF), 1.0);
}
`;
