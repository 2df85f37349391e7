/**
 * Hemisphere occlusion from view-space positions and normals: 32 kernel
 * samples around the surface, rotated per pixel by a tiled noise vector,
 * each counted when the surface seen at its screen position lies in front of
 * it (within the radius).
 * source: LearnOpenGL, "SSAO"
 */
export const ssaoFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D gNormalRoughness;
uniform sampler2D gPositionMetalness;
uniform sampler2D noiseTexture;
uniform vec3 ssaoKernel[32];
uniform vec2 u_resolution;
uniform mat4 projection;

layout(location = 0) out vec4 ao;

const int KERNEL_SAMPLES = 32;
const float RADIUS = 1.0;
const float BIAS = 0.025;
const float NOISE_SIZE = 12.0;

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  vec3 P = texture(gPositionMetalness, uv).xyz;
  // Used as stored, not renormalised.
  vec3 N = texture(gNormalRoughness, uv).xyz;

  vec2 noiseScale = u_resolution / NOISE_SIZE;
  vec3 v = texture(noiseTexture, uv * noiseScale).xyz;
  vec3 T = normalize(v - N * dot(v, N));
  vec3 B = cross(N, T);
  mat3 TBN = mat3(T, B, N);

  float occlusion = 0.0;
  for (int i = 0; i < KERNEL_SAMPLES; i++) {
    vec3 S = P + (TBN * ssaoKernel[i]) * RADIUS;
    vec4 c = projection * vec4(S, 1.0);
    c.xyz /= c.w;
    c.xyz = c.xyz * 0.5 + 0.5;
    // Outside the screen the clamped edge texel.
    float d = texture(gPositionMetalness, c.xy).z;
    // smoothstep(0, 1, RADIUS / |dz|) without dividing by a zero difference.
    float dz = abs(P.z - d);
    float rangeCheck = dz <= RADIUS ? 1.0 : smoothstep(0.0, 1.0, RADIUS / dz);
    if (d >= S.z + BIAS) occlusion += rangeCheck;
  }
  float a = 1.0 - occlusion / float(KERNEL_SAMPLES);
  ao = vec4(a, a, a, 1.0);
}
`;
