#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace velvor::icon {

// PNG of an 8-bit RGBA image (colour type 6), rows top first.
std::vector<std::uint8_t> encodePng(std::span<const std::uint8_t> rgba, int width, int height);

struct DecodedPng {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, only for 8-bit RGBA without interlacing
};

// Reads the header and, for 8-bit RGBA, the pixels (all five row filters).
// Throws std::runtime_error on anything malformed.
DecodedPng decodePng(std::span<const std::uint8_t> file);

}  // namespace velvor::icon
