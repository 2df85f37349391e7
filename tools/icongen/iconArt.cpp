#include "iconArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace velvor::icon {
namespace {

struct Colour {
  double r, g, b;
};

Colour mix(const Colour& a, const Colour& b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// sRGB colours, blended in sRGB as a painter would.
constexpr Colour skyTop{0.09, 0.13, 0.38};
constexpr Colour skyMiddle{0.55, 0.22, 0.48};
constexpr Colour skyHorizon{1.00, 0.55, 0.24};
constexpr Colour sunCore{1.00, 0.90, 0.45};
constexpr Colour sunEdge{1.00, 0.62, 0.22};
constexpr Colour city{0.05, 0.05, 0.12};
constexpr Colour window{1.00, 0.82, 0.45};

constexpr double cornerRadius = 0.18;
constexpr double horizon = 0.70;
constexpr double sunX = 0.5;
constexpr double sunY = 0.62;
constexpr double sunRadius = 0.22;

// Buildings as (left, right, top) in the unit square, bottoms at 1.
constexpr std::array<std::array<double, 3>, 9> buildings{{
    {0.00, 0.13, 0.66},
    {0.13, 0.25, 0.76},
    {0.25, 0.34, 0.56},
    {0.34, 0.44, 0.70},
    {0.44, 0.56, 0.80},
    {0.56, 0.66, 0.50},
    {0.66, 0.77, 0.72},
    {0.77, 0.88, 0.60},
    {0.88, 1.00, 0.74},
}};

// Lit windows as (x, y) of their top-left corner; 0.0625 square.
constexpr std::array<std::array<double, 2>, 6> windows{{
    {0.2825, 0.625}, {0.59, 0.5625}, {0.59, 0.6875}, {0.79, 0.6875}, {0.04, 0.75}, {0.8075, 0.8125}}};
constexpr double windowSize = 0.0625;

bool insideRoundedSquare(double x, double y) {
  const double cx = std::clamp(x, cornerRadius, 1.0 - cornerRadius);
  const double cy = std::clamp(y, cornerRadius, 1.0 - cornerRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= cornerRadius * cornerRadius;
}

// Colour of the design at a point inside the rounded square.
Colour shade(double x, double y) {
  for (const auto& [left, right, top] : buildings) {
    if (x >= left && x < right && y >= top) {
      for (const auto& [wx, wy] : windows) {
        if (x >= wx && x < wx + windowSize && y >= wy && y < wy + windowSize) {
          return window;
        }
      }
      return city;
    }
  }
  const double dx = x - sunX;
  const double dy = y - sunY;
  const double distance = std::sqrt(dx * dx + dy * dy);
  if (distance <= sunRadius && y <= horizon) {
    return mix(sunCore, sunEdge, distance / sunRadius);
  }
  if (y < 0.45) {
    return mix(skyTop, skyMiddle, y / 0.45);
  }
  return mix(skyMiddle, skyHorizon, std::min(1.0, (y - 0.45) / (horizon - 0.45)));
}

std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

}  // namespace

std::vector<std::uint8_t> renderIcon(int size) {
  if (size < 1 || size > 4096) {
    throw std::invalid_argument("icon size out of range");
  }
  constexpr int samples = 8;  // per axis, for antialiased edges
  std::vector<std::uint8_t> rgba(static_cast<size_t>(size) * size * 4);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      double r = 0.0, g = 0.0, b = 0.0;
      int covered = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          const double x = (column + (sx + 0.5) / samples) / size;
          const double y = (row + (sy + 0.5) / samples) / size;
          if (!insideRoundedSquare(x, y)) continue;
          const Colour c = shade(x, y);
          r += c.r;
          g += c.g;
          b += c.b;
          ++covered;
        }
      }
      std::uint8_t* texel = &rgba[(static_cast<size_t>(row) * size + column) * 4];
      if (covered > 0) {
        texel[0] = toByte(r / covered);
        texel[1] = toByte(g / covered);
        texel[2] = toByte(b / covered);
      }
      texel[3] = toByte(static_cast<double>(covered) / (samples * samples));
    }
  }
  return rgba;
}

}  // namespace velvor::icon
