/*
 * Integrates the environment over the hemisphere around each texel's direction and packs the
 * compressed result into RGBA bytes. irradianceCube cuts the faces into square tiles and spreads
 * them over threads; a tile collects its normals, passes them to convolveTile in one batch, then
 * compresses the sums into its own stretch of the cube. The single-normal irradiance runs through
 * the same convolveTile with a batch of one. The angle tables are built on first use, shared by
 * the threads and only read afterwards.
 */
#include "irradianceCube.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "parallelFor.h"
#include "unorm8.h"

namespace velvor::environment {
namespace {

constexpr float pi = 3.14159265359f;
constexpr float sampleDelta = 0.025f;

// sin and cos of the angles that the loops' single-precision counters take.
struct AngleTable {
  std::vector<float> sin;
  std::vector<float> cos;

  explicit AngleTable(float limit) {
    // Adding the step repeatedly, rather than multiplying an index by it, keeps the accumulated
    // single-precision rounding in the angles; i * sampleDelta would give slightly different
    // samples.
    for (float angle = 0.0f; angle < limit; angle += sampleDelta) {
      sin.push_back(static_cast<float>(std::sin(static_cast<double>(angle))));
      cos.push_back(static_cast<float>(std::cos(static_cast<double>(angle))));
    }
  }
};

// A function-local static is initialised once even when several worker threads arrive together, so
// tiles can call this without a lock.
const AngleTable& phiTable() {
  static const AngleTable table(2.0f * pi);
  return table;
}

const AngleTable& thetaTable() {
  static const AngleTable table(0.5f * pi);
  return table;
}

Direction cross(const Direction& a, const Direction& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Texels summed side by side: each gets the same samples in the same order
// as alone, but a tile's neighbouring texels read neighbouring parts of the
// environment, and where all of a step's reads fall is known before the
// first of them, so the memory is asked for ahead.
constexpr int tileEdge = 16;
constexpr int maxTileTexels = tileEdge * tileEdge;
constexpr int lanes = EnvironmentCube::lanes;

using Texel = EnvironmentCube::Texel;

// The sums of up to maxTileTexels normals; E per channel.
void convolveTile(const EnvironmentCube& environment, std::span<const Direction> normals, std::span<Rgb> out) {
  const int count = static_cast<int>(normals.size());
  // Rounds up to whole groups of lanes: with 8 lanes, 17 texels become 24. The result must not
  // exceed maxTileTexels, the length of the arrays below.
  const int padded = (count + lanes - 1) / lanes * lanes;
  // Per texel, in separate arrays for the lanes: N, right, up, and the
  // tangent direction of the current phi; then the step's reads.
  struct alignas(32) Column {
    float value[maxTileTexels];
  };
  Column nx, ny, nz, rightX, rightY, rightZ, upX, upY, upZ, aroundX, aroundY, aroundZ, dx, dy, dz, a, b;
  alignas(32) std::int32_t offset[maxTileTexels];
  for (int k = 0; k < padded; ++k) {
    // The padding slots repeat the last normal, so locate reads initialised directions there;
    // their results are never added to a sum.
    const Direction n = normalize(normals[std::min(k, count - 1)]);
    const Direction right = normalize(cross({0.0f, 1.0f, 0.0f}, n));
    const Direction up = normalize(cross(n, right));
    nx.value[k] = n.x, ny.value[k] = n.y, nz.value[k] = n.z;
    rightX.value[k] = right.x, rightY.value[k] = right.y, rightZ.value[k] = right.z;
    upX.value[k] = up.x, upY.value[k] = up.y, upZ.value[k] = up.z;
  }
  const AngleTable& phi = phiTable();
  const AngleTable& theta = thetaTable();
  std::array<Texel, maxTileTexels> sums{};
  float samples = 0.0f;
  for (size_t p = 0; p < phi.sin.size(); ++p) {
    const float cosPhi = phi.cos[p];
    const float sinPhi = phi.sin[p];
    for (int k = 0; k < padded; ++k) {
      aroundX.value[k] = cosPhi * rightX.value[k] + sinPhi * upX.value[k];
      aroundY.value[k] = cosPhi * rightY.value[k] + sinPhi * upY.value[k];
      aroundZ.value[k] = cosPhi * rightZ.value[k] + sinPhi * upZ.value[k];
    }
    for (size_t t = 0; t < theta.sin.size(); ++t) {
      const float sinTheta = theta.sin[t];
      const float cosTheta = theta.cos[t];
      for (int k = 0; k < padded; ++k) {
        dx.value[k] = sinTheta * aroundX.value[k] + cosTheta * nx.value[k];
        dy.value[k] = sinTheta * aroundY.value[k] + cosTheta * ny.value[k];
        dz.value[k] = sinTheta * aroundZ.value[k] + cosTheta * nz.value[k];
      }
      for (int k = 0; k < padded; k += lanes) {
        environment.locate(&dx.value[k], &dy.value[k], &dz.value[k], &offset[k], &a.value[k], &b.value[k]);
      }
      for (int k = 0; k < count; ++k) {
        if (offset[k] >= 0) environment.prefetch(offset[k]);
      }
      for (int k = 0; k < count; ++k) {
        sums[k] += environment.blend(offset[k], a.value[k], b.value[k]) * cosTheta * sinTheta;
      }
      // Counts samples without their weight. The theta = 0 step has sine 0 and so adds nothing to
      // the sums, yet it counts in the divisor.
      samples += 1.0f;
    }
  }
  for (int k = 0; k < count; ++k) {
    out[k] = {pi * sums[k][0] / samples, pi * sums[k][1] / samples, pi * sums[k][2] / samples};
  }
}

}  // namespace

Rgb irradiance(const EnvironmentCube& environment, const Direction& normal) {
  Rgb out;
  convolveTile(environment, {&normal, 1}, {&out, 1});
  return out;
}

std::uint8_t compressedIrradiance(float irradiance) {
  // With E = 10 this is 1 - exp(-1) = 0.632, times 255 is 161.2, stored as 161.
  return unorm8(1.0f - std::exp(-irradiance * irradianceExposure));
}

std::vector<std::uint8_t> irradianceCube(const EnvironmentCube& environment, int size,
                                         const std::function<void(float)>& progress) {
  if (size < 1 || size > 4096) {
    throw std::invalid_argument("irradiance cube: face size must lie in [1, 4096]");
  }
  // A face of 20 texels takes 2 tiles per edge and so 24 tiles in all; the second tile of a row is
  // then 4 texels wide.
  const int tilesPerEdge = (size + tileEdge - 1) / tileEdge;
  const int tiles = faceCount * tilesPerEdge * tilesPerEdge;
  const size_t faceBytes = static_cast<size_t>(size) * size * 4;
  std::vector<std::uint8_t> cube(faceCount * faceBytes);
  std::atomic<int> tilesDone{0};
  parallelFor(tiles, [&](int item) {
    // With 2 tiles per edge, item 7 is face 1, column 16, row 16.
    const int face = item / (tilesPerEdge * tilesPerEdge);
    const int column0 = item % tilesPerEdge * tileEdge;
    const int row0 = item / tilesPerEdge % tilesPerEdge * tileEdge;
    const int columns = std::min(tileEdge, size - column0);
    const int rows = std::min(tileEdge, size - row0);
    std::array<Direction, maxTileTexels> normals;
    std::array<Rgb, maxTileTexels> sums;
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < columns; ++c) {
        // Packed by the tile's actual width, not tileEdge, so an edge tile's normals are
        // contiguous; the read of sums below uses the same index.
        normals[r * columns + c] = texelDirection(face, size, column0 + c, row0 + r);
      }
    }
    convolveTile(environment, {normals.data(), static_cast<size_t>(rows * columns)}, sums);
    for (int r = 0; r < rows; ++r) {
      std::uint8_t* out = &cube[face * faceBytes + (static_cast<size_t>(row0 + r) * size + column0) * 4];
      for (int c = 0; c < columns; ++c, out += 4) {
        const Rgb& e = sums[r * columns + c];
        out[0] = compressedIrradiance(e[0]);
        out[1] = compressedIrradiance(e[1]);
        out[2] = compressedIrradiance(e[2]);
        out[3] = 255;
      }
    }
    // The increment hands every tile its own count, but threads may report at the same time and
    // out of order, so progress must stand concurrent calls.
    const int done = ++tilesDone;
    if (progress) progress(static_cast<float>(done) / static_cast<float>(tiles));
  });
  return cube;
}

}  // namespace velvor::environment
