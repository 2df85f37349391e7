// Shader of the point lights' per-frame state: for every light kept by the
// light-volume pass, its flicker decision and where it stands in view space.
// One fragment per light; the pass's later steps read the results.
import { texelAtGlsl } from './lightVolumePass.glsl';
import { flickerGlsl, textLookupGlsl } from './flicker.glsl';

export const lightVolumeFragmentShader = /* glsl */ `
precision highp float;
precision highp int;
${flickerGlsl}
${textLookupGlsl}
${texelAtGlsl}
uniform mat4 textProjectionMatrix;
uniform float u_time;
uniform mat4 cameraViewMatrix;
// Per light two texels: centre in world space and radius; radiant colour
// (colour × intensity) and flickerIntensity. Rows of LIGHT_TEXTURE_WIDTH.
uniform sampler2D lightInputs;

// The light's centre in view space and its radius, the radius -1 while it is off.
layout(location = 0) out vec4 lightState;
// Its radiant colour after flicker.
layout(location = 1) out vec4 lightRadiance;

void main() {
  int light = (int(gl_FragCoord.y) << LIGHT_TEXTURE_SHIFT) + int(gl_FragCoord.x);
  vec4 sphere = texelFetch(lightInputs, texelAt(2 * light), 0);
  vec4 radiant = texelFetch(lightInputs, texelAt(2 * light + 1), 0);
  vec4 centre = vec4(sphere.xyz, 1.0);
  vec3 lightPositionVS = (cameraViewMatrix * centre).xyz;

  // One decision per light per half beat; the text image raises the chance of being on.
  float fraction = 0.5 + 0.5 * textImageAt(textProjectionMatrix, centre).r;
  float flickering = flicker(vec4(centre.xyz, u_time), fraction);
  // flickerIntensity 0 (the car lights) shines steadily.
  float on = mix(1.0, flickering, radiant.a);
  vec3 vColor = radiant.rgb * on;

  // A light that is off adds exactly zero: the shading passes it by.
  lightState = vec4(lightPositionVS, vColor == vec3(0.0) ? -1.0 : sphere.w);
  lightRadiance = vec4(vColor, 0.0);
}
`;
