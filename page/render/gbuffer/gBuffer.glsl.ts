import { defaultInstanceAttributes } from './instanceAttributes';
import { gBufferOutputs, screenVelocity } from '../core/shaderChunks';
import { instanceInputs, standInFragment, standInVertex } from './standIn.glsl';

// Shared shaders of the 32 standard opaque variants. The variant's defines
// (USE_MAP, USE_NORMAL_MAP, USE_ORM_MAP, USE_EMISSION_MAP, USE_INSTANCING)
// select the sources of colour, normal, occlusion/roughness/metalness and
// emission. three.js declares `position`, `normal`, `uv`, the matrices and,
// under USE_INSTANCING, `instanceMatrix`. The instanced variant without maps
// also compiles as a stand-in (USE_STAND_IN, see standIn.glsl.ts), whose
// per-instance colour and emission come from the instance data.

export const gBufferVertexShader = /* glsl */ `
precision highp float;

layout(location = 3) in vec3 tangent;

uniform mat4 previousWorldMatrix;
uniform mat4 previousViewMatrix;

${instanceInputs(defaultInstanceAttributes)}
${standInVertex}

out vec2 vUv;

#ifndef USE_STAND_IN
out vec3 vPosition;
out vec4 vPositionCS;
out vec4 vPreviousPositionCS;
#ifdef USE_NORMAL_MAP
out mat3 TBN;
#else
out vec3 vNormal;
#endif
#endif

#if defined(USE_INSTANCING) || defined(USE_STAND_IN)
out vec3 vColor;
out vec3 vEmissive;
#endif

void main() {
  vUv = uv;
#ifdef USE_STAND_IN
  placeStandIn();
#else
#ifdef USE_INSTANCING
  mat4 modelView = viewMatrix * (modelMatrix * instanceMatrix);
  vec4 previousWorldPosition = previousWorldMatrix * instanceMatrix * vec4(position, 1.0);
#else
  mat4 modelView = modelViewMatrix;
  vec4 previousWorldPosition = previousWorldMatrix * vec4(position, 1.0);
#endif

  // Directions go through the model-view matrix itself: the scene has no
  // non-uniform scales that would need its inverse transpose.
#ifdef USE_NORMAL_MAP
  vec3 t = normalize((modelView * vec4(tangent, 0.0)).xyz);
  vec3 n = normalize((modelView * vec4(normal, 0.0)).xyz);
  t = normalize(t - dot(t, n) * n);
  TBN = mat3(t, cross(n, t), n);
#else
  vNormal = (modelView * vec4(normal, 0.0)).xyz;
#endif

  vec4 viewPosition = modelView * vec4(position, 1.0);
  vPosition = viewPosition.xyz;
  vPreviousPositionCS = projectionMatrix * previousViewMatrix * previousWorldPosition;
  gl_Position = projectionMatrix * viewPosition;
  vPositionCS = gl_Position;
#endif

#if defined(USE_INSTANCING) || defined(USE_STAND_IN)
  vColor = color;
  vEmissive = emissive;
#endif
}
`;

export const gBufferFragmentShader = /* glsl */ `
precision highp float;

${gBufferOutputs}
${screenVelocity}
${standInFragment}

in vec2 vUv;

#ifndef USE_STAND_IN
in vec3 vPosition;
in vec4 vPositionCS;
in vec4 vPreviousPositionCS;
#ifdef USE_NORMAL_MAP
in mat3 TBN;
#else
in vec3 vNormal;
#endif
#endif

#ifdef USE_NORMAL_MAP
uniform sampler2D normalMap;
#endif

#if defined(USE_INSTANCING) || defined(USE_STAND_IN)
#define INSTANCE_COLORS
in vec3 vColor;
in vec3 vEmissive;
#endif

#ifdef USE_MAP
uniform sampler2D map;
#elif !defined(INSTANCE_COLORS)
uniform vec3 color;
#endif

#ifdef USE_ORM_MAP
uniform sampler2D roughnessMap;
#else
uniform float roughness;
uniform float metalness;
#endif

#ifdef USE_EMISSION_MAP
uniform sampler2D emissiveMap;
#elif !defined(INSTANCE_COLORS)
uniform vec3 emissive;
#endif

uniform float emissiveIntensity;

void main() {
#ifdef USE_STAND_IN
  hitStandIn();
#endif

#ifdef USE_MAP
  vec3 baseColor = texture(map, vUv).rgb;
#elif defined(INSTANCE_COLORS)
  vec3 baseColor = vColor;
#else
  vec3 baseColor = color;
#endif

#ifdef USE_EMISSION_MAP
  vec3 emission = texture(emissiveMap, vUv).rgb;
#elif defined(INSTANCE_COLORS)
  vec3 emission = vEmissive;
#else
  vec3 emission = emissive;
#endif

#ifdef USE_NORMAL_MAP
  vec3 surfaceNormal = normalize(TBN * (texture(normalMap, vUv).rgb * 2.0 - 1.0));
#else
  vec3 surfaceNormal = normalize(vNormal);
#endif

  // Occlusion, roughness, metalness; the texture stores 1 - metalness.
#ifdef USE_ORM_MAP
  vec3 orm = texture(roughnessMap, vUv).rgb;
  orm.b = 1.0 - orm.b;
#else
  vec3 orm = vec3(1.0, roughness, metalness);
#endif

  gColorAo = vec4(baseColor, orm.r);
  gNormalRoughness = vec4(surfaceNormal, orm.g);
  gPositionMetalness = vec4(vPosition, orm.b);
  gEmission = vec4(emissiveIntensity * emission, 0.0);
  gVelocity = vec4(screenVelocity(vPositionCS, vPreviousPositionCS), 0.0, 0.0);
}
`;
