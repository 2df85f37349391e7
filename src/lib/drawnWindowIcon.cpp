/*
 * Computes the icon's pixels once, on the first call, and returns a view of that static array.
 */
#include <array>
#include <cmath>

#include "windowIcon.h"

namespace velvor {

// A sun setting behind a skyline, drawn in code.
std::span<const std::uint8_t> windowIconRgba() {
  static const auto pixels = [] {
    std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> rgba{};
    for (int y = 0; y < kWindowIconSize; ++y) {
      for (int x = 0; x < kWindowIconSize; ++x) {
        std::uint8_t* p = &rgba[(y * kWindowIconSize + x) * 4];
        double dx = x - 15.5, dy = y - 18.0;
        bool sun = dx * dx + dy * dy < 100.0;
        // Integer division cuts the roof line into steps between rows 16 and 24: at x = 3 it is 20
        // + 0 - 4 = 16, so building starts at row 17. Buildings are tested first and so hide the
        // sun.
        bool building = y > 20 + ((x / 5) % 3) * 2 - ((x / 3) % 2) * 4;
        if (building) { p[0] = 20; p[1] = 18; p[2] = 40; p[3] = 255; }
        else if (sun) { p[0] = 255; p[1] = 140 + y * 2; p[2] = 40; p[3] = 255; }
        else { p[0] = 30; p[1] = 30 + y * 2; p[2] = 90 + y * 3; p[3] = 255; }
      }
    }
    return rgba;
  }();
  return pixels;
}

}  // namespace velvor
