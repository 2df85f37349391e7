import { cubeUv } from './cubeUv.glsl';
import { fresnelSchlickRoughness, gammaExposureCorrect } from './lighting.glsl';

/**
 * Image-based light of one geometry pixel: diffuse from the irradiance cube,
 * specular from the prefiltered atlas with the split-sum BRDF, both weighted
 * by the occlusion buffer; emission and the constant ambient term on top.
 */
export const iblFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D gColorAo;
uniform sampler2D gNormalRoughness;
uniform sampler2D gPositionMetalness;
uniform sampler2D gEmission;
uniform sampler2D ssaoTexture;
uniform samplerCube irradianceMap;
uniform sampler2D prefilterMap;
uniform sampler2D brdfLUT;

uniform vec2 u_resolution;
uniform mat4 inverseViewMatrix;
uniform vec3 u_constantAmbientLight;
uniform float u_irradianceIntensity;
uniform float exposure;
uniform float gamma;

layout(location = 0) out vec4 diffuseColorOut;
layout(location = 1) out vec4 specularColorOut;

${cubeUv}
${fresnelSchlickRoughness}
${gammaExposureCorrect}

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  vec3 albedo = texture(gColorAo, uv).rgb;
  vec4 normalRoughness = texture(gNormalRoughness, uv);
  vec3 N = normalize(normalRoughness.xyz);
  float roughness = normalRoughness.w;
  vec4 positionMetalness = texture(gPositionMetalness, uv);
  vec3 P = positionMetalness.xyz;
  float metalness = positionMetalness.w;
  // The geometry buffer's own occlusion channel is not used.
  float occlusion = texture(ssaoTexture, uv).r;
  vec3 emission = texture(gEmission, uv).rgb;

  vec3 V = normalize(-P);
  vec3 R = reflect(-V, N);
  float NdotV = max(dot(N, V), 0.0);

  vec3 F0 = mix(vec3(0.04), albedo, metalness);
  vec3 kS = fresnelSchlickRoughness(NdotV, F0, roughness);
  vec3 kD = (1.0 - kS) * (1.0 - metalness);

  vec3 normalWorld = (inverseViewMatrix * vec4(N, 0.0)).xyz;
  vec3 irradiance = texture(irradianceMap, normalWorld).rgb * u_irradianceIntensity;

  vec3 reflectedWorld = (inverseViewMatrix * vec4(R, 0.0)).xyz;
  vec3 reflection = gammaExposureCorrect(textureCubeUV(prefilterMap, reflectedWorld, roughness).rgb, gamma, exposure);
  vec2 brdf = texture(brdfLUT, vec2(NdotV, roughness)).rg;
  vec3 specular = reflection * (kS * brdf.x + brdf.y);

  vec3 diffuse = kD * albedo * irradiance + u_constantAmbientLight;

  diffuseColorOut = vec4(diffuse * occlusion + emission, 1.0);
  specularColorOut = vec4(specular * occlusion, 1.0);
}
`;
