#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace velvor {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);
std::string base64Encode(std::span<const std::uint8_t> data);

// Content-security hash source of a script: 'sha256-<base64>'.
std::string scriptHashSource(std::span<const std::uint8_t> script);

}  // namespace velvor
