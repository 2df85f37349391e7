#pragma once

// Radiance RGBE (.hdr) files: a text header, the resolution line
// "-Y height +X width" (rows top first) and scanlines of shared-exponent
// texels, run-length encoded per channel in the newer scanline form.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "panorama.h"

namespace velvor::sky {

std::array<std::uint8_t, 4> encodeRgbe(float r, float g, float b);
std::array<float, 3> decodeRgbe(const std::array<std::uint8_t, 4>& rgbe);

// Run-length encodes one scanline of RGBE texels (width in [8, 32767]).
void encodeScanline(std::span<const std::array<std::uint8_t, 4>> texels,
                    std::vector<std::uint8_t>& out);

std::vector<std::uint8_t> encodeRadianceHdr(const RgbImage& image);

// The file's texels as stored: shared-exponent bytes, rows top first.
struct RgbeImage {
  int width = 0;
  int height = 0;
  std::vector<std::array<std::uint8_t, 4>> texels;
};

// Decodes a file written in the newer run-length form or as flat texels.
// Throws std::runtime_error on a malformed or truncated file.
RgbeImage decodeRadianceRgbe(std::span<const std::uint8_t> file);
RgbImage decodeRadianceHdr(std::span<const std::uint8_t> file);

}  // namespace velvor::sky
