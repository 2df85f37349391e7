#pragma once

#include <vector>

#include "skyModel.h"

namespace velvor::sky {

// Linear RGB image, rows top first, three floats per texel.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<float> texels;
};

// Equirectangular convention of the page: a direction d lies at
// u = atan2(d.z, d.x) / (2 pi) + 0.5, v = asin(d.y) / pi + 0.5, and the top
// row is v = 1. Texel (column, row) covers u in [column, column + 1) / width.
Vec3 directionAt(double u, double v);
void texelOf(const Vec3& d, int width, int height, int& column, int& row);

// Renders the sky into a width x height panorama. Texels that the sun's disc
// touches are supersampled so that its edge is antialiased.
RgbImage renderPanorama(const SunsetSky& sky, int width, int height);

}  // namespace velvor::sky
