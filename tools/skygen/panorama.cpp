/*
 * Maps directions to equirectangular texels and back, and fills a float image by sampling the sky
 * at texel centres. Rendering first locates the texel that holds the sun, then adds the sun's
 * disc, averaged over a grid of subsamples, to texels in a box around it. Worker threads read the
 * shared sky and write separate rows of one image, which is returned after they have finished.
 */
#include "panorama.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

namespace velvor::sky {
namespace {

constexpr double pi = std::numbers::pi;
constexpr int sunSupersampling = 16;

}  // namespace

Vec3 directionAt(double u, double v) {
  const double azimuth = (u - 0.5) * 2.0 * pi;
  const double elevation = (v - 0.5) * pi;
  return {std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
          std::cos(elevation) * std::sin(azimuth)};
}

void texelOf(const Vec3& d, int width, int height, int& column, int& row) {
  const double u = std::atan2(d.z, d.x) / (2.0 * pi) + 0.5;
  const double v = std::asin(std::clamp(d.y, -1.0, 1.0)) / pi + 0.5;
  column = std::clamp(static_cast<int>(std::floor(u * width)), 0, width - 1);
  // Rows count down from v = 1, hence the flip. At v = 0 the floor gives height, one past the last
  // row, so the clamp is needed.
  row = std::clamp(static_cast<int>(std::floor((1.0 - v) * height)), 0, height - 1);
}

RgbImage renderPanorama(const SunsetSky& sky, int width, int height) {
  RgbImage image{width, height, std::vector<float>(static_cast<size_t>(width) * height * 3)};

  // The sun covers a few texels; find a generous box around it.
  int sunColumn = 0;
  int sunRow = 0;
  texelOf(sky.sunDirection(), width, height, sunColumn, sunRow);
  const double texelAngle = 2.0 * pi / width;
  // For a width of 4096 a texel spans about 0.001534 radians, so the margin is ceil(3.03) + 2 = 6
  // texels.
  const int margin = static_cast<int>(std::ceil(SunsetSky::sunAngularRadius / texelAngle)) + 2;

  auto renderRow = [&](int row) {
    const double v = 1.0 - (row + 0.5) / height;
    for (int column = 0; column < width; ++column) {
      const double u = (column + 0.5) / width;
      const Vec3 d = directionAt(u, v);
      Rgb value = sky.skyRadiance(d);

      if (std::abs(row - sunRow) <= margin && std::abs(column - sunColumn) <= margin) {
        double weight = 0.0;
        for (int sy = 0; sy < sunSupersampling; ++sy) {
          for (int sx = 0; sx < sunSupersampling; ++sx) {
            const double su = (column + (sx + 0.5) / sunSupersampling) / width;
            const double sv = 1.0 - (row + (sy + 0.5) / sunSupersampling) / height;
            weight += sky.sunDiscWeight(directionAt(su, sv));
          }
        }
        // Dividing by the 256 subsamples turns the sum into a mean, so a texel half covered by the
        // disc gets about half its light.
        weight /= sunSupersampling * sunSupersampling;
        const Rgb sun = sky.sunDiscRadiance();
        value.r += weight * sun.r;
        value.g += weight * sun.g;
        value.b += weight * sun.b;
      }

      float* texel = &image.texels[(static_cast<size_t>(row) * width + column) * 3];
      texel[0] = static_cast<float>(value.r);
      texel[1] = static_cast<float>(value.g);
      texel[2] = static_cast<float>(value.b);
    }
  };

  // Rows are independent; workers take every n-th row, so the result does
  // not depend on their timing.
  const int workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
  {
    // A jthread joins when destroyed, so leaving this block waits for the rows to be written
    // before the image is returned.
    std::vector<std::jthread> threads;
    for (int worker = 0; worker < workers; ++worker) {
      // The worker number is captured by value because the loop goes on changing it while the
      // thread runs.
      threads.emplace_back([&, worker] {
        for (int row = worker; row < height; row += workers) {
          renderRow(row);
        }
      });
    }
  }
  return image;
}

}  // namespace velvor::sky
