import { instanceLayout, type InstanceAttribute } from './instanceAttributes';

// A stand-in draws one instance of a unit sphere or capped cylinder as a quad
// on the screen that covers its image; each fragment intersects its view ray
// with the exact shape and hands the material's fragment stage what the
// mesh's vertex stage would have handed it at that point. It is the same
// material compiled with USE_STAND_IN and STAND_IN_SPHERE or STAND_IN_CYLINDER.
// Its instances come from an instance-data texture, by instance index.

const glslTypes = ['float', 'vec2', 'vec3', 'vec4'];

/**
 * The per-instance inputs of an instanced material's vertex stage: attributes,
 * or under USE_STAND_IN globals that `loadInstance` fills from the texels of
 * the instance data, laid out by `instanceLayout`.
 */
export function instanceInputs(attributes: readonly InstanceAttribute[]): string {
  const { texels, offsets } = instanceLayout(attributes);
  const declare = (prefix: string): string =>
    attributes.map(({ name, size }) => `${prefix}${glslTypes[size - 1]} ${name};`).join('\n');
  const fetches: string[] = [];
  for (let texel = 4; texel < texels; texel++) fetches.push(`  vec4 t${texel} = instanceTexel(first + ${texel});`);
  const loads = attributes.map(({ name, size }, a) => {
    const parts = Array.from({ length: size }, (_, c) => `t${(offsets[a] + c) >> 2}.${'xyzw'[(offsets[a] + c) & 3]}`);
    return `  ${name} = ${size === 1 ? parts[0] : `${glslTypes[size - 1]}(${parts.join(', ')})`};`;
  });
  return /* glsl */ `
#ifdef USE_STAND_IN
uniform highp sampler2D instanceData;
const int INSTANCE_TEXELS = ${texels};
mat4 instanceMatrix;
${declare('')}

vec4 instanceTexel(int texel) {
  int width = textureSize(instanceData, 0).x;
  return texelFetch(instanceData, ivec2(texel % width, texel / width), 0);
}

// Instance i's matrix and attributes, from its run of texels.
void loadInstance(int i) {
  int first = i * INSTANCE_TEXELS;
  instanceMatrix = mat4(instanceTexel(first), instanceTexel(first + 1), instanceTexel(first + 2), instanceTexel(first + 3));
${fetches.join('\n')}
${loads.join('\n')}
}
#elif defined(USE_INSTANCING)
${declare('in ')}
#endif
`;
}

/**
 * Vertex stage of a stand-in: `placeStandIn()` loads the instance and places
 * this corner of a screen quad around the shape's image, like placing a mesh
 * vertex. Needs `instanceInputs` declared before it. The quad's corners are
 * `position`.xy in {-1, 1}: x along the cylinder's projected axis, y across it.
 */
export const standInVertex = /* glsl */ `
#ifdef USE_STAND_IN
in uint instanceIndex;
uniform vec4 standInViewport;

// What the fragments need of the instance, in as few interpolants as hold it
// (the software rasteriser stores every interpolant of every binned
// triangle): the object matrix's first three rows (its last is 0, 0, 0, 1)
// and the inverse of its view-space linear part.
flat out mat3x4 vObjectRows;
flat out mat3 vViewToObject;

// Pixel of a view-space point, counted from the viewport's corner.
vec2 standInPixel(vec3 viewPoint) {
  vec4 clip = projectionMatrix * vec4(viewPoint, 1.0);
  return (clip.xy / clip.w * 0.5 + 0.5) * standInViewport.zw;
}

// Returns the instance's object matrix, modelMatrix × instanceMatrix, as the mesh computes it.
mat4 placeStandIn() {
  loadInstance(int(instanceIndex));
  mat4 M = modelMatrix * instanceMatrix;
  mat4 toView = viewMatrix * M;
  mat3 linear = mat3(toView);
  vObjectRows = mat3x4(transpose(M));
  vViewToObject = inverse(linear);

  // The shape lies within 'across' of the segment from a to b: around a
  // sphere's centre or a cylinder's axis. 'across' bounds the largest stretch
  // of the unit cross-section (Gershgorin on the columns' dot products).
  vec3 x = linear[0];
  vec3 y = linear[1];
  vec3 z = linear[2];
#ifdef STAND_IN_CYLINDER
  vec3 a = (toView * vec4(0.0, -0.5, 0.0, 1.0)).xyz;
  vec3 b = (toView * vec4(0.0, 0.5, 0.0, 1.0)).xyz;
  float across = sqrt(max(dot(x, x), dot(z, z)) + abs(dot(x, z)));
#else
  vec3 a = toView[3].xyz;
  vec3 b = a;
  float xy = abs(dot(x, y));
  float xz = abs(dot(x, z));
  float yz = abs(dot(y, z));
  float across = sqrt(max(dot(x, x) + xy + xz, max(dot(y, y) + xy + yz, dot(z, z) + xz + yz)));
#endif

  // A point within 'across' of a view point at depth d, |xy| off the axis,
  // projects within focal · across · (d + |xy|) / (d · (d - across)) pixels
  // of that point's image; the worst case over the segment is at its least
  // depth and largest offset. The selection keeps stand-ins beyond the near plane.
  float depth = min(-a.z, -b.z);
  float offAxis = max(length(a.xy), length(b.xy));
  float focal = 0.5 * max(projectionMatrix[0][0] * standInViewport.z, projectionMatrix[1][1] * standInViewport.w);
  float reach = focal * across * (depth + offAxis) / (depth * (depth - across)) + 0.01;

  vec2 pa = standInPixel(a);
  vec2 pb = standInPixel(b);
  float span = distance(pa, pb);
  vec2 u = span > 1e-3 ? (pb - pa) / span : vec2(1.0, 0.0);
  vec2 n = vec2(-u.y, u.x);
  vec2 corner = (position.x < 0.0 ? pa - reach * u : pb + reach * u) + position.y * reach * n;
  gl_Position = vec4(corner / standInViewport.zw * 2.0 - 1.0, 0.0, 1.0);
  return M;
}
#endif
`;

/**
 * Fragment stage of a stand-in: `hitStandIn()` intersects the pixel's view
 * ray with the shape, discards a miss, writes the depth of the hit and fills
 * the inputs a mesh's fragment would get there (view, world and object
 * positions, normals, current and previous clip positions). A material calls
 * it first thing in main under USE_STAND_IN.
 */
export const standInFragment = /* glsl */ `
#ifdef USE_STAND_IN
uniform mat4 projectionMatrix;
uniform mat4 previousViewMatrix;
uniform vec4 standInViewport;
uniform mat4 standInProjectionInverse;

flat in mat3x4 vObjectRows;
flat in mat3 vViewToObject;

vec3 vNormal;
vec3 vNormalWS;
vec3 vPosition;
vec3 vPositionWS;
vec3 vPositionOS;
vec4 vPositionCS;
vec4 vPreviousPositionCS;

#ifdef STAND_IN_CYLINDER
// First hit of the ray o + t·d with the cylinder of radius 1 around the y
// axis between y = -0.5 and 0.5, caps included; t may be negative.
bool intersectShape(vec3 o, vec3 d, out vec3 hit, out vec3 normal) {
  float enterSide = -1e30;
  float exitSide = 1e30;
  float a = dot(d.xz, d.xz);
  float b = dot(o.xz, d.xz);
  float c = dot(o.xz, o.xz) - 1.0;
  if (a > 0.0) {
    float discriminant = b * b - a * c;
    if (discriminant < 0.0) return false;
    float root = sqrt(discriminant);
    enterSide = (-b - root) / a;
    exitSide = (-b + root) / a;
  } else if (c > 0.0) {
    return false;
  }
  float enterCaps = -1e30;
  float exitCaps = 1e30;
  if (d.y != 0.0) {
    float bottom = (-0.5 - o.y) / d.y;
    float top = (0.5 - o.y) / d.y;
    enterCaps = min(bottom, top);
    exitCaps = max(bottom, top);
  } else if (abs(o.y) > 0.5) {
    return false;
  }
  float enter = max(enterSide, enterCaps);
  if (enter > min(exitSide, exitCaps)) return false;
  hit = o + enter * d;
  normal = enterSide >= enterCaps ? vec3(hit.x, 0.0, hit.z) : vec3(0.0, d.y < 0.0 ? 1.0 : -1.0, 0.0);
  return true;
}
#else
// First hit of the ray o + t·d with the sphere of radius 1 around the origin; t may be negative.
bool intersectShape(vec3 o, vec3 d, out vec3 hit, out vec3 normal) {
  float a = dot(d, d);
  float b = dot(o, d);
  float c = dot(o, o) - 1.0;
  float discriminant = b * b - a * c;
  if (discriminant < 0.0) return false;
  hit = o + (-b - sqrt(discriminant)) / a * d;
  normal = hit;
  return true;
}
#endif

void hitStandIn() {
  mat4 objectMatrix = transpose(mat4(vObjectRows[0], vObjectRows[1], vObjectRows[2], vec4(0.0, 0.0, 0.0, 1.0)));
  vec2 ndc = (gl_FragCoord.xy - standInViewport.xy) / standInViewport.zw * 2.0 - 1.0;
  vec4 nearPoint = standInProjectionInverse * vec4(ndc, -1.0, 1.0);
  vec4 farPoint = standInProjectionInverse * vec4(ndc, 1.0, 1.0);
  vec3 origin = nearPoint.xyz / nearPoint.w;
  vec3 direction = normalize(farPoint.xyz / farPoint.w - origin);
  // The ray is taken up again beside the shape's centre, so that object
  // space holds small numbers and keeps its precision.
  vec3 centre = (viewMatrix * objectMatrix[3]).xyz;
  vec3 beside = origin + dot(centre - origin, direction) * direction - centre;
  vec3 hit;
  vec3 normal;
  if (!intersectShape(vViewToObject * beside, vViewToObject * direction, hit, normal)) discard;

  vPositionOS = hit;
  vec4 world = objectMatrix * vec4(hit, 1.0);
  vec4 worldNormal = objectMatrix * vec4(normal, 0.0);
  vPositionWS = world.xyz;
  vNormalWS = worldNormal.xyz;
  vec4 view = viewMatrix * world;
  vPosition = view.xyz;
  vNormal = (viewMatrix * worldNormal).xyz;
  vPositionCS = projectionMatrix * view;
  // Instances never move: the previous world position is the current one.
  vPreviousPositionCS = projectionMatrix * (previousViewMatrix * world);
  gl_FragDepth = 0.5 * gl_DepthRange.diff * (vPositionCS.z / vPositionCS.w) + 0.5 * (gl_DepthRange.near + gl_DepthRange.far);
}
#endif
`;
