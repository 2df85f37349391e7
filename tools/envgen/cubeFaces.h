#pragma once

// Cube map faces as WebGL samples them and as three.js's cube camera draws
// them: faces +X, -X, +Y, -Y, +Z, -Z; within a face, columns and rows count
// from the first texel of the first row that WebGL uploads (and readPixels
// returns). A direction picks the face of its largest component and the
// position (s, t) on it, each in [0, 1]:
//
//   face  s            t
//   +X    (1 - z/x)/2  (1 - y/x)/2
//   -X    (1 - z/x)/2  (1 + y/x)/2
//   +Y    (1 + x/y)/2  (1 + z/y)/2
//   -Y    (1 - x/y)/2  (1 + z/y)/2
//   +Z    (1 + x/z)/2  (1 - y/z)/2
//   -Z    (1 + x/z)/2  (1 + y/z)/2
//
// The cube camera draws the texel at (s, t) with exactly that direction, so
// a cube it draws is read back by the same directions (checked against a GPU
// read-back in cubeFaceTexels.txt).

#include <array>

namespace velvor::environment {

struct Direction {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

inline constexpr int faceCount = 6;
inline constexpr std::array<const char*, faceCount> faceNames = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};

// A face and a position on it, s and t in [0, 1] (multiply by the face size
// for texel coordinates, texel centres at i + 0.5).
struct FacePosition {
  int face = 0;
  float s = 0.0f;
  float t = 0.0f;
};

// The face a direction falls on and where. Of equal largest components x
// wins over y over z: such directions lie on an edge, where seamless
// filtering gives the same value from either face.
FacePosition facePosition(const Direction& d);

// The point of the face at (s, t) on the cube of half-edge 1, i.e. an
// unnormalised direction (s and t may lie outside [0, 1], beyond the edge).
Direction facePoint(int face, float s, float t);

// The unit direction through the centre of a texel of a face `size` texels wide.
Direction texelDirection(int face, int size, int column, int row);

Direction normalize(const Direction& d);

}  // namespace velvor::environment
