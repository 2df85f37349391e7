#pragma once

// The sky image as the page's GPU holds it: three.js's Radiance loader
// decodes each texel as byte * 2^(exponent - 128) / 255, clamps it to the
// largest half float and cuts it to a half float; the rows are uploaded
// flipped, so texture row 0 is the image's bottom scanline and v = 1 its top.

#include <array>
#include <vector>

#include "radianceHdr.h"

namespace velvor::environment {

using Rgb = std::array<float, 3>;

class SkyTexture {
 public:
  explicit SkyTexture(const sky::RgbeImage& image);

  int width() const { return width_; }
  int height() const { return height_; }
  // Texel (column, row), row 0 at the bottom.
  Rgb texel(int column, int row) const;
  // Bilinear filtering at texture coordinates (u, v), clamped to the edge
  // (the loader's default wrapping), as a linear-filtered texture is read.
  Rgb sample(float u, float v) const;

 private:
  int width_;
  int height_;
  std::vector<float> rgb_;
};

// One RGBE texel as three.js decodes it into a half-float texture.
Rgb decodeAsHalfFloats(const std::array<std::uint8_t, 4>& rgbe);

}  // namespace velvor::environment
