// Shaders of the city's surface materials. All four write the five geometry-buffer
// outputs; each is drawn only instanced (three.js declares `instanceMatrix`
// under USE_INSTANCING). Each declares the per-instance inputs of its list
// below; the lamp's also compiles as a stand-in (USE_STAND_IN, see
// standIn.glsl.ts), placed by placeInstance and hit by hitStandIn.
import type { InstanceAttribute } from '../render/gbuffer/instanceAttributes';
import { gBufferOutputs, screenVelocity } from '../render/core/shaderChunks';
import { instanceInputs, standInFragment, standInVertex } from '../render/gbuffer/standIn.glsl';
import { flickerGlsl, textLookupGlsl } from '../render/lights/flicker.glsl';

/** Per-instance inputs of each surface shader, which the instancing builder fills. */
export const lampInstanceAttributes: readonly InstanceAttribute[] = [
  { name: 'color', size: 3 },
  { name: 'emissive', size: 3 },
  { name: 'flickerIntensity', size: 1 },
];
export const buildingInstanceAttributes: readonly InstanceAttribute[] = [{ name: 'color', size: 3 }];
export const gridInstanceAttributes: readonly InstanceAttribute[] = [];
export const roadInstanceAttributes: readonly InstanceAttribute[] = [
  { name: 'width', size: 1 },
  { name: 'length', size: 1 },
];

const commonVertex = (attributes: readonly InstanceAttribute[]): string => /* glsl */ `
precision highp float;

uniform mat4 previousWorldMatrix;
uniform mat4 previousViewMatrix;

${instanceInputs(attributes)}
${standInVertex}

#ifndef USE_STAND_IN
out vec3 vNormal;
out vec3 vNormalWS;
out vec3 vPosition;
out vec3 vPositionWS;
out vec4 vPositionCS;
out vec4 vPreviousPositionCS;
#endif

// Places the vertex and fills the common varyings; returns the instance's object matrix.
mat4 placeInstance() {
#ifdef USE_STAND_IN
  return placeStandIn();
#else
  mat4 M = modelMatrix * instanceMatrix;
  vec4 n = M * vec4(normal, 0.0);
  vNormalWS = n.xyz;
  vNormal = (viewMatrix * n).xyz;
  vec4 w = M * vec4(position, 1.0);
  vPositionWS = w.xyz;
  vec4 v = viewMatrix * w;
  vPosition = v.xyz;
  vPreviousPositionCS = projectionMatrix * previousViewMatrix * previousWorldMatrix * instanceMatrix * vec4(position, 1.0);
  gl_Position = projectionMatrix * v;
  vPositionCS = gl_Position;
  return M;
#endif
}
`;

const commonFragment = /* glsl */ `
precision highp float;

${gBufferOutputs}
${screenVelocity}
${standInFragment}

#ifndef USE_STAND_IN
in vec3 vNormal;
in vec3 vNormalWS;
in vec3 vPosition;
in vec3 vPositionWS;
in vec4 vPositionCS;
in vec4 vPreviousPositionCS;
#endif

// Opaque surface without occlusion or metalness.
void writeGBuffer(vec3 baseColor, float roughness, vec3 emission) {
  gColorAo = vec4(baseColor, 1.0);
  gNormalRoughness = vec4(normalize(vNormal), roughness);
  gPositionMetalness = vec4(vPosition, 0.0);
  gEmission = vec4(emission, 0.0);
  gVelocity = vec4(screenVelocity(vPositionCS, vPreviousPositionCS), 0.0, 0.0);
}
`;

export const lampVertexShader = /* glsl */ `
${commonVertex(lampInstanceAttributes)}
${flickerGlsl}
${textLookupGlsl}
uniform mat4 textProjectionMatrix;
uniform float u_time;

out vec3 vPositionOS;
out vec3 vColor;
out vec3 vEmissive;

void main() {
  mat4 M = placeInstance();
  vPositionOS = position;
  vColor = color;
  // One decision per bulb: every vertex looks at the bulb's centre.
  vec4 bulb = M * vec4(0.0, 0.0, 0.0, 1.0);
  float fraction = 0.5 + 0.5 * textImageAt(textProjectionMatrix, bulb).r;
  vEmissive = emissive * flicker(vec4(bulb.xyz, u_time), fraction);
}
`;

export const lampFragmentShader = /* glsl */ `
${commonFragment}
in vec3 vColor;
in vec3 vEmissive;

void main() {
#ifdef USE_STAND_IN
  hitStandIn();
#endif
  writeGBuffer(vColor, 0.51, vEmissive);
}
`;

export const buildingVertexShader = /* glsl */ `
${commonVertex(buildingInstanceAttributes)}
out vec3 vColor;

void main() {
  placeInstance();
  vColor = color;
}
`;

export const buildingFragmentShader = /* glsl */ `
${commonFragment}
${flickerGlsl}
${textLookupGlsl}
uniform mat4 projectionMatrix;
uniform float u_time;

in vec3 vColor;

void main() {
  vec3 P = vPositionWS;
  vec3 N = normalize(vNormalWS);
  float isWall = 1.0 - step(0.5, N.y);

  float s = floor(P.y * 0.666 + 0.2);
  float isWindowRow = mod(s, 2.0);
  // Walls are axis-aligned, so x + z runs along every one of them.
  float a = P.x + P.z;
  vec3 corner = vec3(floor(P.x), s, floor(P.z));
  float windowId = floor(a + 100.0 * s);
  float windowSeed = sin(10.0 * windowId + 10.0 * s);
  float isWindowCol = step(0.3, mod(a, 1.0));
  // Every 40 facade units, five columns are lit on every storey and flicker in groups of four storeys.
  float vertical = step(35.0, mod(windowId, 40.0));
  isWindowRow = min(1.0, isWindowRow + vertical);
  if (vertical == 1.0) {
    s = floor(s / 4.0);
  }

  float fraction = textImageAt(projectionMatrix, vec4(corner, 1.0)).r;
  float on = flicker(vec4(s, windowId, 1.0, u_time), fraction);
  float isWindow = isWall * isWindowRow * isWindowCol;
  vec3 windowColor = fract(windowSeed) <= 0.95 ? vec3(1.0, 0.75, 0.25) : vec3(0.9, 0.4, 0.9) * 3.0;

  writeGBuffer(vColor, 1.0 - 0.9 * isWindow, windowColor * isWindow * on);
}
`;

export const gridVertexShader = /* glsl */ `
${commonVertex(gridInstanceAttributes)}
void main() {
  placeInstance();
}
`;

export const gridFragmentShader = /* glsl */ `
${commonFragment}
void main() {
  float x = vPositionWS.x;
  float z = vPositionWS.z;
  float checker = mod(floor(x) + floor(z), 2.0);
  vec3 color = mix(vec3(1.0), vec3(1.0, 0.9, 0.2), checker);
  // Grey joints 0.1 wide at every even coordinate.
  color = mix(vec3(0.5), color, step(0.05, fract(0.5 * x)) * step(0.05, fract(0.5 * z)));
  writeGBuffer(mix(color, vec3(1.0), 0.5), 1.0, vec3(0.0));
}
`;

export const roadVertexShader = /* glsl */ `
${commonVertex(roadInstanceAttributes)}
out vec3 vPositionOS;
out float vWidth;
out float vLength;

void main() {
  placeInstance();
  vPositionOS = position;
  vWidth = width;
  vLength = length;
}
`;

export const roadFragmentShader = /* glsl */ `
${commonFragment}
in vec3 vPositionOS;
in float vWidth;
in float vLength;

void main() {
  // The unit box's z runs across the road, its x along it.
  float d = abs(vPositionOS.z) * vWidth;
  float a = abs(vPositionOS.x) * vLength;

  // Centre line 0.15 wide with a soft edge out to 0.165.
  float edge = 0.15 * 1.1;
  float t = clamp((d - edge) / (0.15 - edge), 0.0, 1.0);
  float centre = t * t * (3.0 - 2.0 * t);

  // Lane lines at every multiple of the lane width, dashed 2 off / 3 on from the road's middle.
  float laneLine = step(fract(d / 3.0), 0.06) * step(0.15, d) * step(0.4, fract(a * 0.2));

  vec3 color = mix(vec3(0.4), vec3(1.0), centre);
  writeGBuffer(mix(color, vec3(1.0), laneLine), 0.51, vec3(0.0));
}
`;
