// GLSL of one point light's contribution at a geometry-buffer pixel:
// Cook-Torrance with a GGX distribution, Smith geometry (Schlick-GGX with the
// direct-light remapping of k) and Schlick Fresnel, attenuated by
// 1 / (1 + dist²) without a cut-off. What depends on the surface alone is
// worked out once per pixel (litSurfaceAt), not once per light. Include
// gBufferReadGlsl first.
import { piGlsl } from '../core/shaderChunks';

export const pointLightGlsl = /* glsl */ `
${piGlsl}

// A pixel's surface, from the geometry buffer, with its terms that every light shares.
struct LitSurface {
  vec3 N;
  vec3 V;
  vec3 p;
  float metalness;
  float a2;
  float k;
  float NdotV;
  // Smith's term of the view direction.
  float geometryV;
  vec3 F0;
  // albedo / π: the diffuse reflectance.
  vec3 diffuseAlbedo;
};

float geometrySchlickGGX(float x, float k) {
  return x / (x * (1.0 - k) + k);
}

// The surface at a geometry pixel.
LitSurface litSurfaceAt(GBufferPixel g) {
  float roughness = g.roughness;
  LitSurface s;
  s.N = g.N;
  s.p = g.P;
  s.V = normalize(-s.p);
  s.metalness = g.metalness;
  float a = roughness * roughness;
  s.a2 = a * a;
  s.k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  s.NdotV = max(dot(s.N, s.V), 0.0);
  s.geometryV = geometrySchlickGGX(s.NdotV, s.k);
  s.F0 = mix(vec3(0.04), g.albedo, s.metalness);
  s.diffuseAlbedo = g.albedo / PI;
  return s;
}

// Adds the light at lightPosition (view space) of radiant colour lightColor
// to the diffuse and specular sums.
void addPointLight(LitSurface s, vec3 lightPosition, vec3 lightColor, inout vec3 diffuse, inout vec3 specular) {
  vec3 toLight = lightPosition - s.p;
  float dist2 = dot(toLight, toLight);
  vec3 L = toLight * inversesqrt(dist2);
  vec3 H = normalize(L + s.V);
  float NdotL = max(dot(s.N, L), 0.0);

  float NdotH = max(dot(s.N, H), 0.0);
  float d = NdotH * NdotH * (s.a2 - 1.0) + 1.0;
  float D = s.a2 / (PI * d * d);
  float G = s.geometryV * geometrySchlickGGX(NdotL, s.k);
  // (1 - H·V)^5 by multiplying: pow() costs a logarithm and an exponential on a software renderer.
  float t = clamp(1.0 - max(dot(H, s.V), 0.0), 0.0, 1.0);
  float t2 = t * t;
  vec3 F = s.F0 + (1.0 - s.F0) * (t2 * t2 * t);

  // No cut-off at the volume's radius; both terms carry NdotL.
  vec3 radiance = lightColor * (NdotL / (1.0 + dist2));
  specular += D * G / (4.0 * s.NdotV * NdotL + 0.0001) * F * radiance;
  diffuse += (1.0 - F) * (1.0 - s.metalness) * s.diffuseAlbedo * radiance;
}
`;
