/*
 * Converts between directions and positions on cube faces. facePoint undoes facePosition except
 * for the length, since its result has a largest component of 1 or -1; texelDirection goes from a
 * texel's centre through facePoint to a unit vector.
 */
#include "cubeFaces.h"

#include <cmath>

namespace velvor::environment {

FacePosition facePosition(const Direction& d) {
  const float ax = std::fabs(d.x);
  const float ay = std::fabs(d.y);
  const float az = std::fabs(d.z);
  int face = 0;
  float sc = 0.0f;  // the s and t axes before the division by the major axis
  float tc = 0.0f;
  float major = 0.0f;
  if (ax >= ay && ax >= az) {
    face = d.x >= 0.0f ? 0 : 1;
    sc = d.x >= 0.0f ? -d.z : d.z;
    tc = -d.y;
    major = ax;
  } else if (ay >= az) {
    face = d.y >= 0.0f ? 2 : 3;
    sc = d.x;
    tc = d.y >= 0.0f ? d.z : -d.z;
    major = ay;
  } else {
    face = d.z >= 0.0f ? 4 : 5;
    sc = d.z >= 0.0f ? d.x : -d.x;
    tc = -d.y;
    major = az;
  }
  // For (2, -1, 0.5) the face is 0, sc -0.5, tc 1 and major 2, so s = 0.375 and t = 0.75;
  // facePoint turns these into (1, -0.5, 0.25). A zero vector has no face and would divide by 0.
  return {face, 0.5f * (sc / major + 1.0f), 0.5f * (tc / major + 1.0f)};
}

Direction facePoint(int face, float s, float t) {
  const float sc = 2.0f * s - 1.0f;
  const float tc = 2.0f * t - 1.0f;
  switch (face) {
    case 0: return {1.0f, -tc, -sc};
    case 1: return {-1.0f, -tc, sc};
    case 2: return {sc, 1.0f, tc};
    case 3: return {sc, -1.0f, -tc};
    case 4: return {sc, -tc, 1.0f};
    default: return {-sc, -tc, -1.0f};
  }
}

Direction normalize(const Direction& d) {
  // The vector must not be zero.
  const float inverseLength = 1.0f / std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  return {d.x * inverseLength, d.y * inverseLength, d.z * inverseLength};
}

Direction texelDirection(int face, int size, int column, int row) {
  const float inverseSize = 1.0f / static_cast<float>(size);
  return normalize(facePoint(face, (static_cast<float>(column) + 0.5f) * inverseSize,
                             (static_cast<float>(row) + 0.5f) * inverseSize));
}

}  // namespace velvor::environment
