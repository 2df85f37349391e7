import { gBufferReadGlsl } from '../render/gbuffer/gBufferRead.glsl';
import { fresnelSchlickRoughness } from '../render/core/lighting.glsl';
import { COARSE_TILE, FINE_TILE } from './positionBounds';

/**
 * Screen-space reflection of one smooth geometry pixel: the mirrored view
 * ray is marched through the screen one pixel per step; the first surface
 * that lies within the thickness of the ray and faces it gives the previous
 * frame's colour there, weighted by the split-sum BRDF. Alpha 1 on a hit,
 * 0 otherwise.
 *
 * Runs of steps whose texels lie in tiles that the ray passes farther off
 * than its thickness (the tiles' position boxes, PositionBounds) are passed
 * over whole: none of their steps could pass the thickness test. Every other
 * step is taken as a plain one-pixel march takes it, so the first surface
 * found is the same.
 */
export const ssrFragmentShader = /* glsl */ `
precision highp float;
precision highp int;

uniform sampler2D reflectionSource;
${gBufferReadGlsl}
uniform sampler2D brdfLUT;
uniform vec2 resolution;
uniform mat4 projection;
uniform float cameraNear;
uniform sampler2D tileLow;
uniform sampler2D tileHigh;
uniform sampler2D coarseTileLow;
uniform sampler2D coarseTileHigh;

out vec4 FragColor;

const int MAX_STEPS = 2400;
// One ray per pixel.
const int N_SAMPLES = 1;
const float MAX_RAY_LENGTH = 180.0;
const float THICKNESS = 0.1;
const float MAX_ROUGHNESS = 0.5;
const int TILE = ${FINE_TILE};
const int COARSE_TILE = ${FINE_TILE * COARSE_TILE};
// Tiles are passed over only for rays of a sane length: beyond it the
// march's own distance loses its precision.
const float MAX_SKIPPING_LENGTH = 1.0e6;
// Pixels a step's texel may lie off its position, for rounding in the lookup.
const float TEXEL_MARGIN = 0.05;

${fresnelSchlickRoughness}

// The ray: from P through E, direction D; its length |E - P|.
vec3 P;
vec3 E;
vec3 D;
float lineLength;
// The march: step i reads the texel at d0 + i · stepVec.
vec2 d0;
vec2 stepVec;

// Distance of q from the ray's line.
float distanceFromRay(vec3 q) {
  return length(cross(q - P, q - E)) / lineLength;
}

// Whether every point of the box lies farther from the ray's line than the
// thickness, by a margin far above the rounding of distanceFromRay (which
// grows with |q - P| and |q - P|² / |E - P|). The bound: for any unit w
// across the line, a point's distance is at least its offset along w.
bool boxOffRay(vec3 low, vec3 high) {
  vec3 centre = 0.5 * (low + high);
  vec3 halfSize = 0.5 * (high - low);
  vec3 v = centre - P;
  vec3 across = v - D * dot(v, D);
  float away = length(across);
  float reach = length(v) + length(halfSize);
  float margin = 1.0e-3 + 1.0e-4 * (reach + reach * reach / lineLength);
  // away - |across / away| · halfSize > THICKNESS + margin, without dividing.
  return away * (away - THICKNESS - margin) > dot(abs(across), halfSize);
}

// Whether no step from i to i + count - 1 can pass the thickness test: their
// texels lie in at most two tiles of tile² texels, both off the ray.
bool stepsMiss(sampler2D low, sampler2D high, int tile, int i, int count) {
  vec2 a = d0 + float(i) * stepVec;
  vec2 b = d0 + float(i + count - 1) * stepVec;
  ivec2 last = textureSize(gPositionMetalness, 0) - 1;
  ivec2 t0 = clamp(ivec2(floor(min(a, b) - TEXEL_MARGIN)), ivec2(0), last) / tile;
  ivec2 t1 = clamp(ivec2(floor(max(a, b) + TEXEL_MARGIN)), ivec2(0), last) / tile;
  if (t1.x - t0.x + t1.y - t0.y > 1) return false;
  vec3 lo = texelFetch(low, t0, 0).xyz;
  vec3 hi = texelFetch(high, t0, 0).xyz;
  if (t1 != t0) {
    lo = min(lo, texelFetch(low, t1, 0).xyz);
    hi = max(hi, texelFetch(high, t1, 0).xyz);
  }
  return boxOffRay(lo, hi);
}

// Steps from one in the given column to the end of its tile column, marching towards +1 or -1.
int stepsInTile(int column, bool forward, int tile) {
  int offset = column % tile;
  return clamp(forward ? tile - offset : offset + 1, 1, tile);
}

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec4 normalRoughness = texelFetch(gNormalRoughness, pixel, 0);
  float roughness = normalRoughness.w;
  // A sky pixel (zero normal) is shaded only beside geometry in a 2 × 2
  // block, and the stencil drops its output; its ray would have no direction.
  if (roughness > MAX_ROUGHNESS || normalRoughness.xyz == vec3(0.0)) {
    FragColor = vec4(0.0);
    return;
  }
  vec3 N = normalize(normalRoughness.xyz);
  P = texelFetch(gPositionMetalness, pixel, 0).xyz;
  vec3 V = normalize(-P);
  vec3 R = normalize(reflect(-V, N));

  // The ray ends 180 units out, or where it meets the near plane when it
  // would pass the camera.
  float rayLength = MAX_RAY_LENGTH / dot(-normalize(P), N);
  E = P + R * rayLength;
  if (E.z > -cameraNear) E = P + R * ((-cameraNear - P.z) / R.z);
  // Without a finite end every step's distance is not a number: no hit.
  if (any(isinf(E)) || any(isnan(E))) {
    FragColor = vec4(0.0);
    return;
  }
  lineLength = length(E - P);
  D = normalize(E - P);

  d0 = gl_FragCoord.xy;
  vec4 clipEnd = projection * vec4(E, 1.0);
  vec2 d1 = (clipEnd.xy / clipEnd.w + 1.0) * 0.5 * resolution;
  vec2 delta = d1 - d0;
  float totalStep = max(abs(delta.x), abs(delta.y));
  stepVec = delta / totalStep;

  bool skipping = lineLength < MAX_SKIPPING_LENGTH;
  bool alongX = abs(delta.x) >= abs(delta.y);
  bool forward = (alongX ? stepVec.x : stepVec.y) > 0.0;
  bool hit = false;
  vec2 hitUv = vec2(0.0);
  int i = 0;
  // Steps before this one lie in a coarse tile column already found within reach.
  int coarseRetry = 0;
  // Each round passes over or marches at least one step.
  for (int run = 0; run < MAX_STEPS; run++) {
    // The march's end tests hold from some step on: taken at the round's
    // first step they end it where the plain march would have ended.
    if (i >= MAX_STEPS || float(i) >= totalStep) break;
    vec2 xy = d0 + float(i) * stepVec;
    if (xy.x < 0.0 || xy.x > resolution.x || xy.y < 0.0 || xy.y > resolution.y) break;
    int column = int(floor(alongX ? xy.x : xy.y));
    if (skipping && i >= coarseRetry) {
      int coarseCount = stepsInTile(column, forward, COARSE_TILE);
      if (stepsMiss(coarseTileLow, coarseTileHigh, COARSE_TILE, i, coarseCount)) {
        i += coarseCount;
        continue;
      }
      coarseRetry = i + coarseCount;
    }
    int count = stepsInTile(column, forward, TILE);
    if (skipping && stepsMiss(tileLow, tileHigh, TILE, i, count)) {
      i += count;
      continue;
    }
    bool stop = false;
    for (int j = 0; j < TILE; j++) {
      if (j >= count) break;
      float fi = float(i);
      if (i >= MAX_STEPS || fi >= totalStep) {
        stop = true;
        break;
      }
      vec2 xy = d0 + fi * stepVec;
      if (xy.x < 0.0 || xy.x > resolution.x || xy.y < 0.0 || xy.y > resolution.y) {
        stop = true;
        break;
      }
      i++;
      vec2 uvi = xy / resolution;
      vec3 Q = textureLod(gPositionMetalness, uvi, 0.0).xyz;
      if (distanceFromRay(Q) <= THICKNESS) {
        // A surface facing away from the ray, as the starting one does, is passed.
        vec3 Nq = normalize(textureLod(gNormalRoughness, uvi, 0.0).xyz);
        if (dot(R, Nq) >= 0.0) continue;
        hit = true;
        hitUv = uvi;
        stop = true;
        break;
      }
    }
    if (stop) break;
  }
  if (!hit) {
    FragColor = vec4(0.0);
    return;
  }

  vec3 C = textureLod(reflectionSource, hitUv, 0.0).rgb;
  vec3 albedo = texelFetch(gColorAo, pixel, 0).rgb;
  float metalness = texelFetch(gPositionMetalness, pixel, 0).w;
  float NdotV = max(dot(N, V), 0.0);
  vec3 F0 = mix(vec3(0.04), albedo, metalness);
  vec3 kS = fresnelSchlickRoughness(NdotV, F0, roughness);
  vec2 brdf = texture(brdfLUT, vec2(NdotV, roughness)).rg;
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
