/*
 * Decodes an RGBE image once into a flat array of RGB floats and serves filtered reads from it.
 * The constructor checks the size, decodes each texel and reverses the rows; sample then blends
 * four stored texels, and nothing here changes the array afterwards.
 */
#include "skyTexture.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "halfFloat.h"

namespace velvor::environment {

Rgb decodeAsHalfFloats(const std::array<std::uint8_t, 4>& rgbe) {
  // In double precision, as the loader's JavaScript computes it.
  const double scale = std::ldexp(1.0, rgbe[3] - 128) / 255.0;
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    // Byte 255 with exponent 129 gives 2.0. Exponent 0 needs no special case: the value is at most
    // 2^-128, which the cut to a half float turns into 0.
    const double value = std::min(rgbe[c] * scale, static_cast<double>(largestHalf));
    out[c] = truncatedToHalf(static_cast<float>(value));
  }
  return out;
}

SkyTexture::SkyTexture(const sky::RgbeImage& image) : width_(image.width), height_(image.height) {
  if (width_ < 1 || height_ < 1 || image.texels.size() != static_cast<size_t>(width_) * height_) {
    throw std::invalid_argument("sky texture: image size does not match its texels");
  }
  rgb_.resize(image.texels.size() * 3);
  for (int row = 0; row < height_; ++row) {
    // In an image 4 rows high, texture row 0 comes from scanline 3.
    const int scanline = height_ - 1 - row;
    for (int column = 0; column < width_; ++column) {
      const Rgb value = decodeAsHalfFloats(image.texels[static_cast<size_t>(scanline) * width_ + column]);
      std::copy(value.begin(), value.end(), &rgb_[(static_cast<size_t>(row) * width_ + column) * 3]);
    }
  }
}

Rgb SkyTexture::texel(int column, int row) const {
  const float* t = &rgb_[(static_cast<size_t>(row) * width_ + column) * 3];
  return {t[0], t[1], t[2]};
}

Rgb SkyTexture::sample(float u, float v) const {
  const float x = u * static_cast<float>(width_) - 0.5f;
  const float y = v * static_cast<float>(height_) - 0.5f;
  const float x0 = std::floor(x);
  const float y0 = std::floor(y);
  const float a = x - x0;
  const float b = y - y0;
  // The weights were taken before clamping, so at u = 0 x0 is -1, a is 0.5 and both columns become
  // 0: the result is the edge colour.
  const int left = std::clamp(static_cast<int>(x0), 0, width_ - 1);
  const int right = std::clamp(static_cast<int>(x0) + 1, 0, width_ - 1);
  const int bottom = std::clamp(static_cast<int>(y0), 0, height_ - 1);
  const int top = std::clamp(static_cast<int>(y0) + 1, 0, height_ - 1);
  const Rgb t00 = texel(left, bottom);
  const Rgb t10 = texel(right, bottom);
  const Rgb t01 = texel(left, top);
  const Rgb t11 = texel(right, top);
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    const float lower = t00[c] + a * (t10[c] - t00[c]);
    const float upper = t01[c] + a * (t11[c] - t01[c]);
    out[c] = lower + b * (upper - lower);
  }
  return out;
}

}  // namespace velvor::environment
