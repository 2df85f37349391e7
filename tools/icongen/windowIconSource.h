#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace velvor::icon {

// C++ source defining velvor::windowIconRgba(), which returns the given
// 32 x 32 RGBA bytes.
std::string windowIconSource(std::span<const std::uint8_t> rgba);

}  // namespace velvor::icon
