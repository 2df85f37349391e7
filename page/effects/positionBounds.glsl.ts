/**
 * One tile of the bounds: the smallest and largest x, y and z of the source
 * texels it covers, `TILE` × `TILE` of them from the tile's corner (edge
 * texels repeated past the source's edge). The source holds positions
 * (`BOX_SOURCE` unset: each texel is a point) or the boxes of a finer level
 * (`lowSource` and `highSource`). Half floats in and out: the extremes of half
 * floats are stored exactly.
 */
export const positionBoundsFragmentShader = /* glsl */ `
precision highp float;
precision highp int;

uniform sampler2D lowSource;
uniform sampler2D highSource;

layout(location = 0) out vec4 low;
layout(location = 1) out vec4 high;

void main() {
  ivec2 last = textureSize(lowSource, 0) - 1;
  ivec2 corner = ivec2(gl_FragCoord.xy) * TILE;
  vec3 lo = vec3(3.0e38);
  vec3 hi = vec3(-3.0e38);
  for (int y = 0; y < TILE; y++) {
    for (int x = 0; x < TILE; x++) {
      ivec2 texel = min(corner + ivec2(x, y), last);
      lo = min(lo, texelFetch(lowSource, texel, 0).xyz);
#ifdef BOX_SOURCE
      hi = max(hi, texelFetch(highSource, texel, 0).xyz);
#else
      hi = max(hi, texelFetch(lowSource, texel, 0).xyz);
#endif
    }
  }
  low = vec4(lo, 0.0);
  high = vec4(hi, 0.0);
}
`;
