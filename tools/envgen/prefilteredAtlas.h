#pragma once

// The prefiltered specular environment of the sky, made as three.js's PMREM
// generator makes it on the page's GPU (fromEquirectangular), in single
// precision with the GPU's half-float storage between the steps:
//
// - The cube size is the largest power of two not above a quarter of the
//   sky's width; the atlas is 3 · max(size, 112) texels wide and 4 · size high.
// - Level 0 holds each face's texels (plus a one-texel border beyond the
//   face) with the sky's bilinear colour in their direction.
// - Each further level halves the face size down to 16 texels, then repeats
//   16-texel faces; level i is level i − 1 blurred by a Gaussian of
//   sqrt(σi² − σi−1²) radians (σ = 1 / size per level, 0 for level 0, then
//   the extra levels' 0.125 … 0.582), in two passes: around a pole axis
//   taken in turn from ten dodecahedron directions (latitudinal, into a
//   second atlas) and then towards it (longitudinal, back), up to 20 taps
//   each side at steps of π / (2 · (input size − 1)), cut at 3 σ.
// - Taps read the input level with bilinear filtering inside its face tile.

#include <cstdint>
#include <vector>

#include "skyTexture.h"

namespace velvor::environment {

// Where a level's 3 x 2 block of face tiles lies in the atlas: faces +X, +Y,
// +Z in the first row of tiles, -X, -Y, -Z in the second; (x, y) the block's
// first texel (rows counted from the atlas's first row in upload order).
struct AtlasLevel {
  int size = 0;
  int x = 0;
  int y = 0;
  // Standard deviation of the level's total blur, in radians.
  double sigma = 0.0;
};

struct AtlasLayout {
  int cubeSize = 0;
  int lodMax = 0;
  int width = 0;
  int height = 0;
  std::vector<AtlasLevel> levels;
};

// The layout for a sky `skyWidth` texels wide (at least 64).
AtlasLayout atlasLayout(int skyWidth);

// RGBA texels of an atlas, each channel a half-float value held as a float;
// texels no level covers are 0.
struct Atlas {
  AtlasLayout layout;
  std::vector<float> texels;

  const float* texel(int x, int y) const { return &texels[(static_cast<size_t>(y) * layout.width + x) * 4]; }
};

Atlas prefilteredAtlas(const SkyTexture& sky);

// The blurred levels' texels (every level's block but the first, the sky's
// projection, which the page draws as the generator did), level by level,
// rows in upload order, RGBA half floats in little-endian byte order (8
// bytes a texel).
std::vector<std::uint8_t> blurredLevelBytes(const Atlas& atlas);

}  // namespace velvor::environment
