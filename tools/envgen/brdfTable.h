#pragma once

// The split-sum BRDF table (Karis, "Real Shading in Unreal Engine 4"), as the
// page's GPU drew it: texel (i, j) integrates at NdotV = (i + 0.5) / size and
// roughness = (j + 0.5) / size with 1024 Hammersley samples of the GGX
// distribution; red holds the scale and green the bias on F0. Single precision.

#include <array>
#include <cstdint>
#include <vector>

namespace velvor::environment {

// (scale, bias) at one point of the table.
std::array<float, 2> integrateBrdf(float NdotV, float roughness);

// Base-2 Van der Corput radical inverse of i: its 32 bits reversed, / 2^32.
float radicalInverse(std::uint32_t i);

// The table, `size` x `size`: red-green byte pairs, rows in upload order
// (roughness increasing), NdotV increasing along each row.
std::vector<std::uint8_t> brdfTable(int size);

}  // namespace velvor::environment
