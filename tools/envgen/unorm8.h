#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velvor::environment {

// Unsigned normalised 8 bits of a value, as a GPU stores it in an 8-bit
// target: clamped to [0, 1], scaled by 255, rounded to nearest (ties to even).
inline std::uint8_t unorm8(float value) {
  return static_cast<std::uint8_t>(std::nearbyint(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

}  // namespace velvor::environment
