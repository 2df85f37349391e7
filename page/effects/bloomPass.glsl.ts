// Bloom: a 13-tap energy-preserving downsample, a 3×3 tent upsample and the
// final mix. uv comes from gl_FragCoord / u_resolution (see fullScreenVertexShader).
// source: Jorge Jimenez, "Next Generation Post Processing in Call of Duty:
// Advanced Warfare", SIGGRAPH 2014.

export const bloomDownsampleFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform vec2 u_resolution;

out vec4 FragColor;

vec3 tap(vec2 uv, float dx, float dy) {
  return texture(src, uv + vec2(dx, dy)).rgb;
}

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  // One texel of this level, two of the source.
  float x = 1.0 / u_resolution.x;
  float y = 1.0 / u_resolution.y;

  vec3 a = tap(uv, -2.0 * x, 2.0 * y);
  vec3 b = tap(uv, 0.0, 2.0 * y);
  vec3 c = tap(uv, 2.0 * x, 2.0 * y);
  vec3 d = tap(uv, -2.0 * x, 0.0);
  vec3 e = tap(uv, 0.0, 0.0);
  vec3 f = tap(uv, 2.0 * x, 0.0);
  vec3 g = tap(uv, -2.0 * x, -2.0 * y);
  vec3 h = tap(uv, 0.0, -2.0 * y);
  vec3 i = tap(uv, 2.0 * x, -2.0 * y);
  vec3 j = tap(uv, -x, y);
  vec3 k = tap(uv, x, y);
  vec3 l = tap(uv, -x, -y);
  vec3 m = tap(uv, x, -y);

  // Weights sum to 1.
  vec3 result = e * 0.125 + (a + c + g + i) * 0.03125 + (b + d + f + h) * 0.0625 + (j + k + l + m) * 0.125;
  FragColor = vec4(max(result, 0.0001), 1.0);
}
`;

export const bloomUpsampleFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform vec2 u_resolution;
// In texture coordinates: the same fraction of the picture at every level.
uniform float filterRadius;

out vec4 FragColor;

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  float x = filterRadius;
  float y = filterRadius;

  vec3 a = texture(src, uv + vec2(-x, y)).rgb;
  vec3 b = texture(src, uv + vec2(0.0, y)).rgb;
  vec3 c = texture(src, uv + vec2(x, y)).rgb;
  vec3 d = texture(src, uv + vec2(-x, 0.0)).rgb;
  vec3 e = texture(src, uv).rgb;
  vec3 f = texture(src, uv + vec2(x, 0.0)).rgb;
  vec3 g = texture(src, uv + vec2(-x, -y)).rgb;
  vec3 h = texture(src, uv + vec2(0.0, -y)).rgb;
  vec3 i = texture(src, uv + vec2(x, -y)).rgb;

  vec3 result = (4.0 * e + 2.0 * (b + d + f + h) + (a + c + g + i)) / 16.0;
  FragColor = vec4(result, 1.0);
}
`;

export const bloomCompositeFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform sampler2D bloom;
uniform float bloomStrength;
uniform vec2 u_resolution;

out vec4 FragColor;

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  FragColor = vec4(mix(texture(src, uv).rgb, texture(bloom, uv).rgb, bloomStrength), 1.0);
}
`;
