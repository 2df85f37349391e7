#pragma once

#include <cstdint>
#include <span>

namespace velvor {

inline constexpr int kWindowIconSize = 32;

// The window's 32 x 32 RGBA icon, top row first.
std::span<const std::uint8_t> windowIconRgba();

}  // namespace velvor
