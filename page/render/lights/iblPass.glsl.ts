import { cubeUv } from '../sky/cubeUv.glsl';
import { gBufferReadGlsl } from '../gbuffer/gBufferRead.glsl';
import { fresnelSchlickRoughness, gammaExposureCorrect } from '../core/lighting.glsl';
import { lightBufferOutputs } from '../core/shaderChunks';

/**
 * Image-based light of one geometry pixel: diffuse from the irradiance cube,
 * specular from the prefiltered atlas with the split-sum BRDF, both weighted
 * by the occlusion buffer; emission and the constant ambient term on top.
 */
export const iblFragmentShader = /* glsl */ `
precision highp float;

${gBufferReadGlsl}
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

${lightBufferOutputs}

${cubeUv}
${fresnelSchlickRoughness}
${gammaExposureCorrect}

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  GBufferPixel g = gBufferAt(ivec2(gl_FragCoord.xy));
  float occlusion = texture(ssaoTexture, uv).r;
  vec3 emission = texture(gEmission, uv).rgb;

  vec3 V = normalize(-g.P);
  vec3 R = reflect(-V, g.N);
  float NdotV = max(dot(g.N, V), 0.0);

  vec3 F0 = mix(vec3(0.04), g.albedo, g.metalness);
  vec3 kS = fresnelSchlickRoughness(NdotV, F0, g.roughness);
  vec3 kD = (1.0 - kS) * (1.0 - g.metalness);

  vec3 normalWorld = (inverseViewMatrix * vec4(g.N, 0.0)).xyz;
  vec3 irradiance = texture(irradianceMap, normalWorld).rgb * u_irradianceIntensity;

  vec3 reflectedWorld = (inverseViewMatrix * vec4(R, 0.0)).xyz;
  vec3 reflection = gammaExposureCorrect(textureCubeUV(prefilterMap, reflectedWorld, g.roughness).rgb, gamma, exposure);
  vec2 brdf = texture(brdfLUT, vec2(NdotV, g.roughness)).rg;
  vec3 specular = reflection * (kS * brdf.x + brdf.y);

  vec3 diffuse = kD * g.albedo * irradiance + u_constantAmbientLight;

  diffuseColorOut = vec4(diffuse * occlusion + emission, 1.0);
  specularColorOut = vec4(specular * occlusion, 1.0);
}
`;
