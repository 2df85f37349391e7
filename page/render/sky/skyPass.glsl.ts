import { gammaExposureCorrect } from '../core/lighting.glsl';

/**
 * Fades the lit image into the sky: each pixel is mixed with the environment
 * in its viewing direction by 1 - exp(-distance · fogAmount). Sky pixels lie
 * beyond the distance limit, so they show the sky almost fully.
 */
export const skyFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D src;
uniform sampler2D gPositionMetalness;
uniform samplerCube envMap;
uniform vec2 u_resolution;
uniform mat4 inverseProjection;
uniform mat4 inverseViewMatrix;
uniform float gamma;
uniform float exposure;
uniform float fogAmount;

out vec4 FragColor;

const float MAX_DISTANCE = 10000.0;

${gammaExposureCorrect}

void main() {
  vec2 st = gl_FragCoord.xy / u_resolution;
  vec2 ndc = st * 2.0 - 1.0;

  vec4 farPoint = inverseProjection * vec4(ndc, 1.0, 1.0);
  vec3 viewDirection = normalize(farPoint.xyz / farPoint.w);
  vec3 worldDirection = (inverseViewMatrix * vec4(viewDirection, 0.0)).xyz;
  vec3 sky = gammaExposureCorrect(texture(envMap, worldDirection).rgb, gamma, exposure);

  float distance = clamp(-texture(gPositionMetalness, st).z, 0.0, MAX_DISTANCE);
  float fade = 1.0 - exp(-distance * fogAmount);

  FragColor = vec4(mix(texture(src, st).rgb, sky, fade), 1.0);
}
`;
