import { gBufferReadGlsl } from '../render/gbuffer/gBufferRead.glsl';
import { fresnelSchlickRoughness } from '../render/core/lighting.glsl';

/**
 * Screen-space reflection of one smooth geometry pixel: the mirrored view
 * ray is marched through the screen one pixel per step; the first surface
 * that lies within the thickness of the ray and faces it gives the previous
 * frame's colour there, weighted by the split-sum BRDF. Alpha 1 on a hit,
 * 0 otherwise.
 */
export const ssrFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D reflectionSource;
${gBufferReadGlsl}
uniform sampler2D brdfLUT;
uniform vec2 resolution;
uniform mat4 projection;
uniform float cameraNear;

out vec4 FragColor;

const int MAX_STEPS = 2400;
// One ray per pixel.
const int N_SAMPLES = 1;
const float MAX_RAY_LENGTH = 180.0;
const float THICKNESS = 0.1;
const float MAX_ROUGHNESS = 0.5;

${fresnelSchlickRoughness}

// Distance of q from the line through a and b.
float pointToLineDistance(vec3 q, vec3 a, vec3 b) {
  return length(cross(q - a, q - b)) / length(b - a);
}

void main() {
  GBufferPixel g = gBufferAt(ivec2(gl_FragCoord.xy));
  if (g.roughness > MAX_ROUGHNESS) {
    FragColor = vec4(0.0);
    return;
  }
  vec3 V = normalize(-g.P);
  vec3 R = normalize(reflect(-V, g.N));

  // The ray ends 180 units out, or where it meets the near plane when it
  // would pass the camera.
  float rayLength = MAX_RAY_LENGTH / dot(-normalize(g.P), g.N);
  vec3 E = g.P + R * rayLength;
  if (E.z > -cameraNear) E = g.P + R * ((-cameraNear - g.P.z) / R.z);

  vec2 d0 = gl_FragCoord.xy;
  vec4 clipEnd = projection * vec4(E, 1.0);
  vec2 d1 = (clipEnd.xy / clipEnd.w + 1.0) * 0.5 * resolution;
  vec2 delta = d1 - d0;
  float totalStep = max(abs(delta.x), abs(delta.y));
  vec2 stepVec = delta / totalStep;

  bool hit = false;
  vec2 hitUv = vec2(0.0);
  for (int i = 0; i < MAX_STEPS; i++) {
    float fi = float(i);
    if (fi >= totalStep) break;
    vec2 xy = d0 + fi * stepVec;
    if (xy.x < 0.0 || xy.x > resolution.x || xy.y < 0.0 || xy.y > resolution.y) break;
    vec2 uvi = xy / resolution;
    vec3 Q = textureLod(gPositionMetalness, uvi, 0.0).xyz;
    if (pointToLineDistance(Q, g.P, E) <= THICKNESS) {
      // A surface facing away from the ray, as the starting one does, is passed.
      vec3 Nq = normalize(textureLod(gNormalRoughness, uvi, 0.0).xyz);
      if (dot(R, Nq) >= 0.0) continue;
      hit = true;
      hitUv = uvi;
      break;
    }
  }
  if (!hit) {
    FragColor = vec4(0.0);
    return;
  }

  vec3 C = textureLod(reflectionSource, hitUv, 0.0).rgb;
  float NdotV = max(dot(g.N, V), 0.0);
  vec3 F0 = mix(vec3(0.04), g.albedo, g.metalness);
  vec3 kS = fresnelSchlickRoughness(NdotV, F0, g.roughness);
  vec2 brdf = texture(brdfLUT, vec2(NdotV, g.roughness)).rg;
  FragColor = vec4(C * (kS * brdf.x + brdf.y), 1.0);
}
`;

/** Found reflection where covered, the light buffer's specular light elsewhere. */
export const ssrCompositeFragmentShader = /* glsl */ `
precision highp float;

uniform sampler2D ssr;
uniform sampler2D specular;
uniform vec2 resolution;

out vec4 FragColor;

void main() {
  vec2 uv = gl_FragCoord.xy / resolution;
  vec4 reflection = texture(ssr, uv);
  vec3 specularLight = texture(specular, uv).rgb;
  FragColor = vec4(mix(specularLight, reflection.rgb, reflection.a), 1.0);
}
`;
