#pragma once

// The diffuse irradiance cube, summed as the page's GPU convolution did it:
// per texel, with N its direction, right = normalize((0, 1, 0) x N) and
// up = normalize(N x right), the environment is sampled for
// phi = 0, 0.025, ... while phi < 2 pi and theta = 0, 0.025, ... while
// theta < pi / 2 (single-precision counters, 252 x 63 samples) in the
// direction sin(theta) (cos(phi) right + sin(phi) up) + cos(theta) N, each
// weighted by cos(theta) sin(theta); E = pi * sum / count, stored as
// 1 - exp(-0.1 E) in 8 bits. All arithmetic is single precision.

#include <cstdint>
#include <functional>
#include <vector>

#include "environmentCube.h"

namespace velvor::environment {

// The compression before 8-bit storage.
inline constexpr float irradianceExposure = 0.1f;

// E of the sum around the unit direction `normal`, per channel, before compression.
Rgb irradiance(const EnvironmentCube& environment, const Direction& normal);

// The byte stored for irradiance E: 1 - exp(-0.1 E), rounded to 8 bits.
std::uint8_t compressedIrradiance(float irradiance);

// The whole cube, `size` x `size` per face: RGBA bytes (alpha 255), faces
// +X, -X, +Y, -Y, +Z, -Z, rows in upload order. `progress` is called with
// the share done, from whichever thread finished a row.
std::vector<std::uint8_t> irradianceCube(const EnvironmentCube& environment, int size,
                                         const std::function<void(float)>& progress = {});

}  // namespace velvor::environment
