// GLSL of a point light's screen footprint: the pixels whose view ray meets
// the light's sphere (centre and radius in view space) and leaves it beyond
// the near plane. With the camera inside the sphere the footprint is the
// whole screen. lightFootprint.ts bounds it on the CPU.

export const lightFootprintGlsl = /* glsl */ `
// View-space direction (at depth 1) of the ray through a point of normalised
// device coordinates, for a perspective projection.
vec3 viewRay(vec2 ndc, mat4 projection) {
  return vec3((ndc.x + projection[2][0]) / projection[0][0], (ndc.y + projection[2][1]) / projection[1][1], -1.0);
}

// Whether the sphere covers the pixel whose view ray has the unit direction
// \`direction\`; nearAlongRay is the distance along that ray to the near plane.
bool lightCovers(vec3 centre, float radius, vec3 direction, float nearAlongRay) {
  // The ray's point nearest the centre, and the centre's squared distance from the ray.
  float along = dot(centre, direction);
  vec3 offset = centre - along * direction;
  float h2 = dot(offset, offset);
  float r2 = radius * radius;
  if (h2 > r2) return false;
  // The ray leaves the sphere beyond the near plane, or starts inside it.
  return along + sqrt(r2 - h2) > nearAlongRay || dot(centre, centre) < r2;
}
`;
