#pragma once

// The environment cube that the page projects from the sky image, emulated:
// three.js's fromEquirectangularTexture draws each texel of a half-float cube
// with the sky's bilinear colour in the texel's direction. The irradiance
// sum then reads it as a WebGL 2 cube map is read: bilinearly and seamlessly
// (a 2 x 2 footprint that crosses an edge takes texels of the neighbouring
// face).

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "cubeFaces.h"
#include "skyTexture.h"

namespace velvor::environment {

class EnvironmentCube {
 public:
  // The sky projected onto `size` x `size` texels per face.
  EnvironmentCube(const SkyTexture& sky, int size);
  // One colour everywhere.
  EnvironmentCube(const Rgb& colour, int size);

  int size() const { return size_; }
  // Texel of a face; column and row may lie one beyond the face, on the
  // border copied from the neighbouring faces.
  Rgb texel(int face, int column, int row) const;
  void setTexel(int face, int column, int row, const Rgb& value);
  // Fills each face's one-texel border from the neighbouring faces; call
  // after setting texels.
  void updateBorders();

  // Eight bilinear reads at once, for the irradiance sums: where the
  // directions (x[i], y[i], z[i]) fall, as the offset of each footprint's
  // first texel (-1 for a NaN direction, such as the irradiance frame of a
  // normal exactly along y) and the weights of its second column and row.
  // The arrays hold `lanes` entries.
  static constexpr int lanes = 4;
  void locate(const float* x, const float* y, const float* z, std::int32_t* offset, float* a, float* b) const;

  // RGBA (alpha meaningless) of the 2 x 2 texels at `offset`, blended.
  using Texel = float __attribute__((vector_size(4 * sizeof(float))));
  Texel blend(std::int32_t offset, float a, float b) const {
    if (offset < 0) return Texel{};
    const float* t00 = texels_.get() + offset;
    const Texel c00 = load(t00);
    const Texel c10 = load(t00 + 4);
    const Texel c01 = load(t00 + rowOffset());
    const Texel c11 = load(t00 + rowOffset() + 4);
    const Texel lower = c00 + a * (c10 - c00);
    const Texel upper = c01 + a * (c11 - c01);
    return lower + b * (upper - lower);
  }
  void prefetch(std::int32_t offset) const {
    __builtin_prefetch(texels_.get() + offset);
    __builtin_prefetch(texels_.get() + offset + rowOffset());
  }

  // One bilinear read, seamless across edges; a footprint over a corner
  // takes the mean of the three texels that meet there for the missing fourth.
  Rgb sample(const Direction& d) const;

 private:
  struct Free {
    void operator()(float* p) const { std::free(p); }
  };
  static std::unique_ptr<float[], Free> allocateTexels(size_t count);
  static Texel load(const float* texel) {
    Texel value;
    __builtin_memcpy(&value, texel, sizeof value);
    return value;
  }
  std::int32_t rowOffset() const { return stride_ * 4; }
  const float* texelPointer(int face, int column, int row) const {
    return &texels_[((static_cast<size_t>(face) * stride_ + (row + 1)) * stride_ + (column + 1)) * 4];
  }
  float* texelPointer(int face, int column, int row) {
    return &texels_[((static_cast<size_t>(face) * stride_ + (row + 1)) * stride_ + (column + 1)) * 4];
  }

  int size_;
  int stride_;  // size + 2 border texels
  // RGBA floats (alpha unused) per face, with the border; in huge pages
  // where the system offers them, since the sums read all over the cube.
  std::unique_ptr<float[], Free> texels_;
};

}  // namespace velvor::environment
