// Shaders of the instanced point-light volumes: each instance is a sphere around
// one light whose back faces cover the pixels it shades.
import { flickerGlsl, textLookupGlsl } from './flicker.glsl';

export const lightVolumeVertexShader = /* glsl */ `
precision highp float;
${flickerGlsl}
${textLookupGlsl}
uniform mat4 textProjectionMatrix;
uniform float u_time;

in vec3 color;
in float intensity;
in float flickerIntensity;

out vec3 lightPositionVS;
out vec3 vColor;

void main() {
  mat4 M = modelMatrix * instanceMatrix;
  mat4 MV = viewMatrix * M;
  vec4 centre = M * vec4(0.0, 0.0, 0.0, 1.0);
  lightPositionVS = (MV * vec4(0.0, 0.0, 0.0, 1.0)).xyz;

  // One decision per light per half beat; the text image raises the chance of being on.
  float fraction = 0.5 + 0.5 * textImageAt(textProjectionMatrix, centre).r;
  float flickering = flicker(vec4(centre.xyz, u_time), fraction);
  // flickerIntensity 0 (the car lights) shines steadily.
  float on = mix(1.0, flickering, flickerIntensity);
  vColor = color * intensity * on;

  gl_Position = projectionMatrix * MV * vec4(position, 1.0);
}
`;

export const lightVolumeFragmentShader = /* glsl */ `
precision highp float;

#define PI 3.14159265359

uniform sampler2D gColorAo;
uniform sampler2D gNormalRoughness;
uniform sampler2D gPositionMetalness;
uniform vec2 u_resolution;

in vec3 lightPositionVS;
in vec3 vColor;

layout(location = 0) out vec4 diffuseColorOut;
layout(location = 1) out vec4 specularColorOut;

// Schlick-GGX with the direct-light remapping of k.
float geometrySchlickGGX(float x, float k) {
  return x / (x * (1.0 - k) + k);
}

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  vec3 albedo = texture(gColorAo, uv).rgb;
  vec4 normalRoughness = texture(gNormalRoughness, uv);
  vec4 positionMetalness = texture(gPositionMetalness, uv);
  float roughness = normalRoughness.a;
  vec3 p = positionMetalness.rgb;
  float metalness = positionMetalness.a;

  vec3 N = normalize(normalRoughness.rgb);
  vec3 V = normalize(-p);
  vec3 L = normalize(lightPositionVS - p);
  vec3 H = normalize(L + V);

  // Cook-Torrance: GGX distribution, Smith geometry, Schlick Fresnel.
  float a = roughness * roughness;
  float a2 = a * a;
  float NdotH = max(dot(N, H), 0.0);
  float d = NdotH * NdotH * (a2 - 1.0) + 1.0;
  float D = a2 / (PI * d * d);

  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  float NdotV = max(dot(N, V), 0.0);
  float NdotL = max(dot(N, L), 0.0);
  float G = geometrySchlickGGX(NdotV, k) * geometrySchlickGGX(NdotL, k);

  vec3 F0 = mix(vec3(0.04), albedo, metalness);
  vec3 F = F0 + (1.0 - F0) * pow(clamp(1.0 - max(dot(H, V), 0.0), 0.0, 1.0), 5.0);

  vec3 specular = D * G * F / (4.0 * NdotV * NdotL + 0.0001);

  // No cut-off at the volume's radius.
  float dist = length(lightPositionVS - p);
  vec3 radiance = vColor / (1.0 + dist * dist);

  vec3 kD = (1.0 - F) * (1.0 - metalness);
  diffuseColorOut = vec4(kD * albedo / PI * radiance * NdotL, 1.0);
  specularColorOut = vec4(specular * radiance * NdotL, 1.0);
}
`;
