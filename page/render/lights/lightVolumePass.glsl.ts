// Shaders of the light-volume pass besides the lights' own state (the light
// material): a bound per screen tile on what its surfaces face; the entries
// of the tile lists, each linked to the next entry whose light is on and can
// reach a surface of the tile; and the shading, one fragment per geometry
// pixel adding up the lights of its tile that cover it.
import { gBufferReadGlsl } from '../gbuffer/gBufferRead.glsl';
import { lightFootprintGlsl } from './lightFootprint.glsl';
import { pointLightGlsl } from './pointLight.glsl';
import { lightBufferOutputs } from '../core/shaderChunks';

/** Texel `index` of a texture laid out in rows of LIGHT_TEXTURE_WIDTH. */
export const texelAtGlsl = /* glsl */ `
ivec2 texelAt(int index) {
  return ivec2(index & (LIGHT_TEXTURE_WIDTH - 1), index >> LIGHT_TEXTURE_SHIFT);
}
`;

/**
 * Per screen tile, what bounds the light its geometry pixels can receive: a
 * light adds nothing to a pixel whose surface faces away from it (N · L ≤ 0).
 * For every pixel i of the tile, N_i · (l − p_i) ≤ n · l − m + ε |l − c|, with
 * n and c the first pixel's normal and position, ε the largest |N_i − n|,
 * m the least n · p_i less ε times the largest |p_i − c|. A light for which
 * that bound is below 0 adds exactly nothing to the tile.
 */
export const tileSurfaceFragmentShader = /* glsl */ `
precision highp float;
precision highp int;
${gBufferReadGlsl}
uniform vec2 u_resolution;

// n and m.
layout(location = 0) out vec4 tilePlane;
// c and ε; ε -1 when the tile shows no geometry.
layout(location = 1) out vec4 tileSpread;

void main() {
  ivec2 origin = ivec2(gl_FragCoord.xy) << LIGHT_TILE_SHIFT;
  ivec2 size = ivec2(u_resolution);
  bool found = false;
  vec3 n = vec3(0.0);
  vec3 c = vec3(0.0);
  float spread = 0.0;
  float m = 0.0;
  // The spread widens the plane bound by ε |p_i − c| for every pixel: the largest |p_i − c|.
  float reach = 0.0;
  for (int y = 0; y < (1 << LIGHT_TILE_SHIFT); y++) {
    for (int x = 0; x < (1 << LIGHT_TILE_SHIFT); x++) {
      ivec2 pixel = origin + ivec2(x, y);
      if (pixel.x >= size.x || pixel.y >= size.y) continue;
      vec3 rawNormal = texelFetch(gNormalRoughness, pixel, 0).rgb;
      // The sky (no normal) is never shaded.
      if (rawNormal == vec3(0.0)) continue;
      vec3 N = normalize(rawNormal);
      vec3 p = texelFetch(gPositionMetalness, pixel, 0).rgb;
      if (!found) {
        found = true;
        n = N;
        c = p;
        m = dot(n, p);
      }
      spread = max(spread, length(N - n));
      m = min(m, dot(n, p));
      reach = max(reach, length(p - c));
    }
  }
  tilePlane = vec4(n, m - spread * reach);
  tileSpread = vec4(c, found ? spread : -1.0);
}
`;

export const entryLinkFragmentShader = /* glsl */ `
precision highp float;
precision highp int;
${texelAtGlsl}
uniform int entryCount;
// Per entry: the index of its light, the index of its tile.
uniform sampler2D entryLights;
// Per tile: its first entry and its number of entries.
uniform sampler2D tileLights;
// Per tile: the bound on what its surfaces face (see tileSurfaceFragmentShader).
uniform sampler2D tilePlanes;
uniform sampler2D tileSpreads;
// Per light, from the light material: centre (view space) and radius, -1 when off; radiant colour.
uniform sampler2D lightStates;
uniform sampler2D lightRadiances;

// The entry's light: centre and radius as in lightStates, the radius -1 when it adds nothing to the tile.
layout(location = 0) out vec4 entryState;
// Its radiant colour, and the next entry of the tile whose light is on and faced (or the tile's end).
layout(location = 1) out vec4 entryRadiance;

// Whether the light (a lightStates texel) may add something to the tile's pixels.
bool lights(vec4 light, vec4 plane, vec4 spread) {
  if (light.w < 0.0 || spread.w < 0.0) return false;
  float bound = dot(plane.xyz, light.xyz) - plane.w + spread.w * length(light.xyz - spread.xyz);
  // Below zero by more than rounding: every pixel's N · L is then at most 0.
  float scale = abs(dot(plane.xyz, light.xyz)) + abs(plane.w) + spread.w * length(light.xyz - spread.xyz);
  return bound > -1e-4 * scale;
}

vec4 lightOf(int entry) {
  return texelFetch(lightStates, texelAt(int(texelFetch(entryLights, texelAt(entry), 0).x)), 0);
}

void main() {
  int entry = (int(gl_FragCoord.y) << LIGHT_TEXTURE_SHIFT) + int(gl_FragCoord.x);
  if (entry >= entryCount) {
    entryState = vec4(0.0, 0.0, 0.0, -1.0);
    entryRadiance = vec4(0.0, 0.0, 0.0, float(entry + 1));
    return;
  }
  vec2 own = texelFetch(entryLights, texelAt(entry), 0).xy;
  ivec2 light = texelAt(int(own.x));
  ivec2 tile = ivec2(int(own.y) % TILES_X, int(own.y) / TILES_X);
  vec2 range = texelFetch(tileLights, tile, 0).xy;
  int end = int(range.x + range.y);
  vec4 plane = texelFetch(tilePlanes, tile, 0);
  vec4 spread = texelFetch(tileSpreads, tile, 0);
  int next = entry + 1;
  while (next < end && !lights(lightOf(next), plane, spread)) next++;
  vec4 state = texelFetch(lightStates, light, 0);
  entryState = vec4(state.xyz, lights(state, plane, spread) ? state.w : -1.0);
  entryRadiance = vec4(texelFetch(lightRadiances, light, 0).rgb, float(next));
}
`;

export const tileShadingFragmentShader = /* glsl */ `
precision highp float;
precision highp int;
${texelAtGlsl}
${gBufferReadGlsl}
${lightFootprintGlsl}
${pointLightGlsl}
uniform vec2 u_resolution;
uniform mat4 cameraProjectionMatrix;
uniform float cameraNear;
// Per tile: its first entry and the end of its entries.
uniform sampler2D tileLights;
// Per entry, from the links: its light's centre (view space) and radius, -1 when it adds nothing;
// its radiant colour and the next entry whose light may add something.
uniform sampler2D entryStates;
uniform sampler2D entryRadiances;

${lightBufferOutputs}

void main() {
  ivec2 pixel = ivec2(gl_FragCoord.xy);
  vec2 range = texelFetch(tileLights, pixel >> LIGHT_TILE_SHIFT, 0).xy;
  int end = int(range.x + range.y);

  LitSurface surface = litSurfaceAt(gBufferAt(pixel));

  vec3 direction = normalize(viewRay(2.0 * gl_FragCoord.xy / u_resolution - 1.0, cameraProjectionMatrix));
  float nearAlongRay = cameraNear / -direction.z;

  vec3 diffuse = vec3(0.0);
  vec3 specular = vec3(0.0);
  // Only the tile's first entry may hold a light that adds nothing; each links to the next one that may.
  for (int entry = int(range.x); entry < end;) {
    vec4 light = texelFetch(entryStates, texelAt(entry), 0);
    vec4 radianceNext = texelFetch(entryRadiances, texelAt(entry), 0);
    // Outside the footprint no contribution; inside it, no cut-off.
    if (light.w >= 0.0 && lightCovers(light.xyz, light.w, direction, nearAlongRay)) {
      addPointLight(surface, light.xyz, radianceNext.rgb, diffuse, specular);
    }
    entry = max(entry + 1, int(radianceNext.w));
  }
  diffuseColorOut = vec4(diffuse, 1.0);
  specularColorOut = vec4(specular, 1.0);
}
`;
