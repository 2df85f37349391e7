#include "halfFloat.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace velvor::environment {

std::uint16_t halfFromFloatTruncated(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(std::clamp(value, -largestHalf, largestHalf));
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const int exponent = static_cast<int>((bits >> 23) & 0xFFu) - 127;
  const std::uint32_t mantissa = bits & 0x007FFFFFu;
  if (exponent < -24) {
    // three.js's table maps these to zero (the shifts below would too).
    return static_cast<std::uint16_t>(sign);
  }
  if (exponent < -14) {
    // Subnormal: the implicit leading one becomes part of the mantissa.
    return static_cast<std::uint16_t>(sign | ((0x0400u >> (-exponent - 14)) + (mantissa >> (-exponent - 1))));
  }
  return static_cast<std::uint16_t>(sign | (static_cast<std::uint32_t>(exponent + 15) << 10) | (mantissa >> 13));
}

std::uint16_t halfFromFloatRounded(float value) {
  const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t sign = (bits >> 16) & 0x8000u;
  const float magnitude = std::fabs(value);
  if (std::isnan(value)) {
    return static_cast<std::uint16_t>(sign | 0x7E00u);
  }
  if (magnitude >= 65520.0f) {
    return static_cast<std::uint16_t>(sign | 0x7C00u);
  }
  if (magnitude < 6.103515625e-05f) {
    // Subnormal halves are multiples of 2^-24; nearbyint rounds ties to even.
    return static_cast<std::uint16_t>(sign | static_cast<std::uint32_t>(std::nearbyint(magnitude * 16777216.0f)));
  }
  const std::uint32_t absolute = bits & 0x7FFFFFFFu;
  // Rebias the exponent, then round the 13 dropped mantissa bits to even.
  std::uint32_t half = (absolute >> 13) - ((127u - 15u) << 10);
  const std::uint32_t dropped = absolute & 0x1FFFu;
  if (dropped > 0x1000u || (dropped == 0x1000u && (half & 1u) != 0)) {
    ++half;  // a carry into the exponent is the correct result
  }
  return static_cast<std::uint16_t>(sign | half);
}

float floatFromHalf(std::uint16_t half) {
  const float sign = (half & 0x8000u) != 0 ? -1.0f : 1.0f;
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  if (exponent == 0) {
    return sign * std::ldexp(static_cast<float>(mantissa), -24);
  }
  if (exponent == 31) {
    return mantissa == 0 ? sign * INFINITY : NAN;
  }
  return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

}  // namespace velvor::environment
