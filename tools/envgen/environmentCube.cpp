/*
 * Stores six square faces as one float array, four floats per texel, each face ringed by a
 * one-texel border. Both constructors fill the faces and then call updateBorders, which copies
 * neighbouring texels into the rings. A read goes through locate, which turns a direction into an
 * array offset and two weights, and blend, which mixes the four texels found there. Thanks to the
 * ring a footprint never has to switch faces, but the borders are stale after setTexel until
 * updateBorders runs again.
 */
#include "environmentCube.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "halfFloat.h"
#include "parallelFor.h"

namespace velvor::environment {
namespace {

// three.js's equirectUv, with its single-precision constants.
constexpr float reciprocalTwoPi = 0.15915494309189535f;
constexpr float reciprocalPi = 0.3183098861837907f;

// Runs in the first initialiser, so a bad size throws before anything is allocated. The upper
// limit also keeps offsets within 32 bits: 6 * 4098 * 4098 * 4 is about 403 million floats.
int checkedSize(int size) {
  if (size < 1 || size > 4096) {
    throw std::invalid_argument("environment cube: face size must lie in [1, 4096]");
  }
  return size;
}

}  // namespace

// The memory comes back uninitialised; the constructor writes every texel, borders included.
// Rounding up gives aligned_alloc a multiple of its alignment: a 256-texel cube needs 6390144
// bytes and gets four pages, 8388608.
std::unique_ptr<float[], EnvironmentCube::Free> EnvironmentCube::allocateTexels(size_t count) {
  // Whole huge pages, advised before first use so that they are backed by huge pages.
  constexpr size_t hugePage = size_t{2} << 20;
  const size_t bytes = (count * sizeof(float) + hugePage - 1) / hugePage * hugePage;
  void* memory = std::aligned_alloc(hugePage, bytes);
  if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
  // Only a hint, so the result is ignored: on failure the memory still works with ordinary pages.
  madvise(memory, bytes, MADV_HUGEPAGE);
#endif
  return std::unique_ptr<float[], Free>(static_cast<float*>(memory));
}

EnvironmentCube::EnvironmentCube(const Rgb& colour, int size)
    : size_(checkedSize(size)),
      stride_(size + 2),
      texels_(allocateTexels(static_cast<size_t>(faceCount) * stride_ * stride_ * 4)) {
  for (int face = 0; face < faceCount; ++face) {
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) {
        setTexel(face, column, row, colour);
      }
    }
  }
  updateBorders();
}

// The delegated constructor checks the size and allocates. Each work item then writes one row of
// its own, so items share no texels: with size 16, item 37 is face 2, row 5. Borders read those
// rows and must come last.
EnvironmentCube::EnvironmentCube(const SkyTexture& sky, int size) : EnvironmentCube(Rgb{}, size) {
  parallelFor(faceCount * size, [&](int item) {
    const int face = item / size;
    const int row = item % size;
    for (int column = 0; column < size; ++column) {
      const Direction d = texelDirection(face, size, column, row);
      const float u = static_cast<float>(std::atan2(d.z, d.x)) * reciprocalTwoPi + 0.5f;
      // Rounding can leave a unit vector's y just above 1, where asin would return NaN.
      const float v = static_cast<float>(std::asin(std::clamp(d.y, -1.0f, 1.0f))) * reciprocalPi + 0.5f;
      const Rgb colour = sky.sample(u, v);
      // Drawn into a half-float target.
      setTexel(face, column, row, {roundedToHalf(colour[0]), roundedToHalf(colour[1]), roundedToHalf(colour[2])});
    }
  });
  updateBorders();
}

Rgb EnvironmentCube::texel(int face, int column, int row) const {
  const float* t = texelPointer(face, column, row);
  return {t[0], t[1], t[2]};
}

void EnvironmentCube::setTexel(int face, int column, int row, const Rgb& value) {
  float* t = texelPointer(face, column, row);
  t[0] = value[0];
  t[1] = value[1];
  t[2] = value[2];
  t[3] = 1.0f;
}

void EnvironmentCube::updateBorders() {
  const float inverseSize = 1.0f / static_cast<float>(size_);
  // The texel of the neighbouring face that holds the direction of the
  // border texel's centre, half a texel beyond the edge.
  auto neighbour = [&](int face, int column, int row) {
    // For column -1 of an 8-texel +X face, s is -0.0625, a point past the edge whose largest
    // component is z, so facePosition answers with column 7 of +Z. Only interior texels are read,
    // so the order of faces does not matter.
    const Direction d = facePoint(face, (static_cast<float>(column) + 0.5f) * inverseSize,
                                  (static_cast<float>(row) + 0.5f) * inverseSize);
    const FacePosition p = facePosition(d);
    // A position of exactly 1 would otherwise index one texel past the face.
    const int c = std::clamp(static_cast<int>(p.s * static_cast<float>(size_)), 0, size_ - 1);
    const int r = std::clamp(static_cast<int>(p.t * static_cast<float>(size_)), 0, size_ - 1);
    return texel(p.face, c, r);
  };
  for (int face = 0; face < faceCount; ++face) {
    for (int i = 0; i < size_; ++i) {
      setTexel(face, -1, i, neighbour(face, -1, i));
      setTexel(face, size_, i, neighbour(face, size_, i));
      setTexel(face, i, -1, neighbour(face, i, -1));
      setTexel(face, i, size_, neighbour(face, i, size_));
    }
    // Each corner: the mean of the face's corner texel and the two border
    // texels beside it, stored as a half float like the rest of the cube.
    for (const int column : {-1, size_}) {
      for (const int row : {-1, size_}) {
        const int inwardColumn = column < 0 ? 0 : size_ - 1;
        const int inwardRow = row < 0 ? 0 : size_ - 1;
        const Rgb a = texel(face, column, inwardRow);
        const Rgb b = texel(face, inwardColumn, row);
        const Rgb c = texel(face, inwardColumn, inwardRow);
        Rgb mean{};
        for (int k = 0; k < 3; ++k) {
          mean[k] = roundedToHalf((a[k] + b[k] + c[k]) * (1.0f / 3.0f));
        }
        setTexel(face, column, row, mean);
      }
    }
  }
}

void EnvironmentCube::locate(const float* x, const float* y, const float* z, std::int32_t* offset, float* a,
                             float* b) const {
  // facePosition's selection and arithmetic, lane by lane.
  using Floats = float __attribute__((vector_size(lanes * sizeof(float))));
  using Ints = std::int32_t __attribute__((vector_size(lanes * sizeof(std::int32_t))));
  Floats dx, dy, dz;
  __builtin_memcpy(&dx, x, sizeof dx);
  __builtin_memcpy(&dy, y, sizeof dy);
  __builtin_memcpy(&dz, z, sizeof dz);
  const Ints magnitudeBits = Ints{} + 0x7FFFFFFF;
  const Floats ax = reinterpret_cast<Floats>(reinterpret_cast<Ints>(dx) & magnitudeBits);
  const Floats ay = reinterpret_cast<Floats>(reinterpret_cast<Ints>(dy) & magnitudeBits);
  const Floats az = reinterpret_cast<Floats>(reinterpret_cast<Ints>(dz) & magnitudeBits);
  // Ties go to x, then y, then z, so a direction on an edge belongs to one face only.
  const Ints xMajor = (ax >= ay) & (ax >= az);
  const Ints yMajor = ~xMajor & (ay >= az);
  const Ints xPositive = dx >= 0.0f;
  const Ints yPositive = dy >= 0.0f;
  const Ints zPositive = dz >= 0.0f;
  // Direction (1, 0.5, -0.25) is x-major: sc = 0.25 and tc = -0.5 give s = 0.625 and t = 0.25.
  const Floats sc = xMajor ? (xPositive ? -dz : dz) : yMajor ? dx : (zPositive ? dx : -dx);
  const Floats tc = xMajor ? -dy : yMajor ? (yPositive ? dz : -dz) : -dy;
  const Floats major = xMajor ? ax : yMajor ? ay : az;
  const Ints face = xMajor ? (xPositive ? 0 : 1) : yMajor ? (yPositive ? 2 : 3) : (zPositive ? 4 : 5);
  const Floats s = 0.5f * (sc / major + 1.0f);
  const Floats t = 0.5f * (tc / major + 1.0f);

  const float size = static_cast<float>(size_);
  const Floats px = s * size - 0.5f;
  const Floats py = t * size - 0.5f;
  // Comparisons with NaN are false, so this also rejects the zero vector, whose division is 0 / 0.
  const Ints valid = (px >= -0.5f) & (py >= -0.5f);
  // floor: truncation, one less where that rounded up (below zero).
  Ints column = __builtin_convertvector(px, Ints);
  Ints row = __builtin_convertvector(py, Ints);
  // A true comparison is -1 in its lane, so adding it subtracts one: -0.25 truncates to 0, becomes
  // -1 and leaves the fraction 0.75.
  column += px < __builtin_convertvector(column, Floats);
  row += py < __builtin_convertvector(row, Floats);
  const Floats fractionX = px - __builtin_convertvector(column, Floats);
  const Floats fractionY = py - __builtin_convertvector(row, Floats);
  // Must match texelPointer's layout. Columns and rows run from -1 to size - 1, so the second
  // texel stays within the border. With size 8, the direction above gives column 4, row 1 and
  // offset (2 * 10 + 5) * 4 = 100.
  const Ints first = ((face * stride_ + (row + 1)) * stride_ + (column + 1)) * 4;
  const Ints offsets = valid ? first : -1;
  __builtin_memcpy(offset, &offsets, sizeof offsets);
  __builtin_memcpy(a, &fractionX, sizeof fractionX);
  __builtin_memcpy(b, &fractionY, sizeof fractionY);
}

// Fills every lane with the same direction and uses the first, so a single read has exactly the
// batch's arithmetic. The direction need not be normalised; a NaN gives black.
Rgb EnvironmentCube::sample(const Direction& d) const {
  float x[lanes], y[lanes], z[lanes], a[lanes], b[lanes];
  std::int32_t offset[lanes];
  std::fill_n(x, lanes, d.x);
  std::fill_n(y, lanes, d.y);
  std::fill_n(z, lanes, d.z);
  locate(x, y, z, offset, a, b);
  const Texel value = blend(offset[0], a[0], b[0]);
  return {value[0], value[1], value[2]};
}

}  // namespace velvor::environment
