// Start-up convolutions of the sky: the diffuse irradiance cube and the
// split-sum BRDF table.

/** Passes the unit cube's object-space position on as the texel's direction. */
export const irradianceVertexShader = /* glsl */ `
precision highp float;

out vec3 vPosition;

void main() {
  vPosition = position;
  gl_Position = projectionMatrix * modelViewMatrix * vec4(position, 1.0);
}
`;

/**
 * Cosine-weighted mean of the environment over the hemisphere around the
 * texel's direction on a fixed (phi, theta) grid of step 0.025, compressed
 * into [0, 1) for 8-bit storage.
 * source: LearnOpenGL, "Diffuse irradiance"
 */
export const irradianceFragmentShader = /* glsl */ `
precision highp float;

uniform samplerCube envMap;
uniform float exposure;

in vec3 vPosition;
out vec4 fragColor;

const float PI = 3.14159265359;
const float SAMPLE_DELTA = 0.025;

void main() {
  vec3 N = normalize(vPosition);
  vec3 up = vec3(0.0, 1.0, 0.0);
  vec3 right = normalize(cross(up, N));
  up = normalize(cross(N, right));

  vec3 sum = vec3(0.0);
  float count = 0.0;
  for (float phi = 0.0; phi < 2.0 * PI; phi += SAMPLE_DELTA) {
    // The tangent-plane direction of this phi; theta tilts it towards N.
    vec3 around = cos(phi) * right + sin(phi) * up;
    for (float theta = 0.0; theta < 0.5 * PI; theta += SAMPLE_DELTA) {
      float sinTheta = sin(theta);
      float cosTheta = cos(theta);
      vec3 direction = sinTheta * around + cosTheta * N;
      sum += textureLod(envMap, direction, 0.0).rgb * cosTheta * sinTheta;
      count += 1.0;
    }
  }
  vec3 irradiance = PI * sum / count;
  fragColor = vec4(1.0 - exp(-irradiance * exposure), 1.0);
}
`;

/**
 * Split-sum BRDF table: red and green are the scale and bias on F0 of the
 * GGX specular integral, over (NdotV, roughness) at texel centres.
 * source: Karis, "Real Shading in Unreal Engine 4", SIGGRAPH 2013
 */
export const brdfFragmentShader = /* glsl */ `
precision highp float;
precision highp int;

uniform vec2 u_resolution;

out vec4 fragColor;

const float PI = 3.14159265359;
const uint SAMPLE_COUNT = 1024u;

// Base-2 Van der Corput radical inverse: the 32 bits of i in reverse order, / 2^32.
float RadicalInverse_VdC(uint bits) {
  bits = (bits << 16u) | (bits >> 16u);
  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
  return float(bits) * 2.3283064365386963e-10;
}

vec2 Hammersley(uint i, uint n) {
  return vec2(float(i) / float(n), RadicalInverse_VdC(i));
}

vec3 ImportanceSampleGGX(vec2 Xi, vec3 N, float roughness) {
  float a = roughness * roughness;
  float phi = 2.0 * PI * Xi.x;
  float cosTheta = sqrt((1.0 - Xi.y) / (1.0 + (a * a - 1.0) * Xi.y));
  float sinTheta = sqrt(1.0 - cosTheta * cosTheta);
  vec3 H = vec3(cos(phi) * sinTheta, sin(phi) * sinTheta, cosTheta);
  vec3 up = abs(N.z) < 0.999 ? vec3(0.0, 0.0, 1.0) : vec3(1.0, 0.0, 0.0);
  vec3 tangent = normalize(cross(up, N));
  vec3 bitangent = cross(N, tangent);
  return normalize(tangent * H.x + bitangent * H.y + N * H.z);
}

float GeometrySchlickGGX(float NdotV, float roughness) {
  float k = roughness * roughness / 2.0;
  return NdotV / (NdotV * (1.0 - k) + k);
}

float GeometrySmith(vec3 N, vec3 V, vec3 L, float roughness) {
  float NdotV = max(dot(N, V), 0.0);
  float NdotL = max(dot(N, L), 0.0);
  return GeometrySchlickGGX(NdotV, roughness) * GeometrySchlickGGX(NdotL, roughness);
}

vec2 IntegrateBRDF(float NdotV, float roughness) {
  vec3 V = vec3(sqrt(1.0 - NdotV * NdotV), 0.0, NdotV);
  vec3 N = vec3(0.0, 0.0, 1.0);
  float A = 0.0;
  float B = 0.0;
  for (uint i = 0u; i < SAMPLE_COUNT; ++i) {
    vec2 Xi = Hammersley(i, SAMPLE_COUNT);
    vec3 H = ImportanceSampleGGX(Xi, N, roughness);
    vec3 L = normalize(2.0 * dot(V, H) * H - V);
    float NdotL = max(L.z, 0.0);
    float NdotH = max(H.z, 0.0);
    float VdotH = max(dot(V, H), 0.0);
    if (NdotL > 0.0) {
      float G = GeometrySmith(N, V, L, roughness);
      float G_Vis = G * VdotH / (NdotH * NdotV);
      float Fc = pow(1.0 - VdotH, 5.0);
      A += (1.0 - Fc) * G_Vis;
      B += Fc * G_Vis;
    }
  }
  return vec2(A, B) / float(SAMPLE_COUNT);
}

void main() {
  vec2 coord = gl_FragCoord.xy / u_resolution;
  fragColor = vec4(IntegrateBRDF(coord.x, coord.y), 0.0, 1.0);
}
`;
