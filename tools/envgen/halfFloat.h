#pragma once

// 16-bit floats as the page's sky reaches the GPU: three.js converts the
// decoded sky to half floats by cutting the mantissa, the GPU rounds what it
// writes into a half-float target to the nearest value.

#include <cstdint>

namespace velvor::environment {

// The largest finite half float; three.js clamps the sky's texels to it.
inline constexpr float largestHalf = 65504.0f;

// three.js's DataUtils.toHalfFloat: clamped to +-65504, mantissa truncated.
std::uint16_t halfFromFloatTruncated(float value);
// Round to nearest, ties to even; beyond the largest half, infinity.
std::uint16_t halfFromFloatRounded(float value);
float floatFromHalf(std::uint16_t half);

// The value a half-float texel holds for `value`.
inline float truncatedToHalf(float value) { return floatFromHalf(halfFromFloatTruncated(value)); }
inline float roundedToHalf(float value) { return floatFromHalf(halfFromFloatRounded(value)); }

}  // namespace velvor::environment
