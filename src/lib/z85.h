#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace velvor {

// ZeroMQ's Base-85: every 4 bytes, read big-endian, become 5 digits.
// Returns nothing when the input length is not a multiple of 4.
std::optional<std::string> z85Encode(std::span<const std::uint8_t> bytes);

}  // namespace velvor
