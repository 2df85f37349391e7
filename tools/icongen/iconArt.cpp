/*
 * Draws the same icon in two ways, as antialiased RGBA bytes and as SVG text, from one set of
 * proportions in the unit square. The bitmap path samples each texel on a grid, drops the points
 * outside the rounded square and averages what shade() returns for the rest. The SVG path scales
 * the same constants to 256 units and leaves gradients and edges to the viewer. Only the constants
 * and tables are shared: a change to the painting order or the blending in shade() needs its
 * counterpart in renderIconSvg().
 */
#include "iconArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace velvor::icon {
namespace {

struct Colour {
  double r, g, b;
};

// Does not clamp t, so callers keep it within 0 to 1.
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
constexpr double skyMiddleAt = 0.45;  // where the sky is skyMiddle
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

// Clamping moves the point to the nearest one in the inner square from 0.18 to 0.82, and the point
// is inside if that move is no longer than the radius. For (0.05, 0.05) the squared distance is 2
// * 0.0169 = 0.0338, more than 0.0324, so it lies outside.
bool insideRoundedSquare(double x, double y) {
  const double cx = std::clamp(x, cornerRadius, 1.0 - cornerRadius);
  const double cy = std::clamp(y, cornerRadius, 1.0 - cornerRadius);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= cornerRadius * cornerRadius;
}

// Colour of the design at a point inside the rounded square.
Colour shade(double x, double y) {
  for (const auto& [left, right, top] : buildings) {
    // Half-open in x, so an edge shared by two buildings belongs to the right-hand one only.
    if (x >= left && x < right && y >= top) {
      // Windows are looked up only within a building, so none can light up in the sky.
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
  // Buildings have already returned, so the sun stands behind them. Without the horizon test its
  // disc would reach down to 0.84.
  if (distance <= sunRadius && y <= horizon) {
    return mix(sunCore, sunEdge, distance / sunRadius);
  }
  if (y < skyMiddleAt) {
    return mix(skyTop, skyMiddle, y / skyMiddleAt);
  }
  // At y = 0.575 the weight is 0.125 / 0.25 = 0.5. The minimum holds the horizon colour below
  // 0.70, as the last gradient stop does in the SVG.
  return mix(skyMiddle, skyHorizon, std::min(1.0, (y - skyMiddleAt) / (horizon - skyMiddleAt)));
}

// The clamp keeps the rounded value within a byte; 0.5 gives 127.5, which rounds to 128.
std::uint8_t toByte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::string hex(const Colour& c) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", toByte(c.r), toByte(c.g), toByte(c.b));
  return text;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A length of the unit square in the SVG's 256-unit view box.
std::string units(double value) { return number(value * 256.0); }

std::string rect(double x, double y, double width, double height, const std::string& fill) {
  return "<rect x=\"" + units(x) + "\" y=\"" + units(y) + "\" width=\"" + units(width) + "\" height=\"" +
         units(height) + "\" fill=\"" + fill + "\"/>";
}

}  // namespace

std::string renderIconSvg() {
  // The sky's stop offsets work as unit-square heights because a gradient spans the box of the
  // shape it fills, here the whole square. The clip paths use view box units instead, so their
  // lengths go through units().
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" viewBox=\"0 0 256 256\">\n"
      "<defs>\n"
      "<clipPath id=\"square\"><rect width=\"256\" height=\"256\" rx=\"" + units(cornerRadius) + "\"/></clipPath>\n"
      "<clipPath id=\"above\">" + rect(0, 0, 1, horizon, "#000") + "</clipPath>\n"
      "<linearGradient id=\"sky\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
      "<stop offset=\"0\" stop-color=\"" + hex(skyTop) + "\"/>"
      "<stop offset=\"" + number(skyMiddleAt) + "\" stop-color=\"" + hex(skyMiddle) + "\"/>"
      "<stop offset=\"" + number(horizon) + "\" stop-color=\"" + hex(skyHorizon) + "\"/>"
      "</linearGradient>\n"
      "<radialGradient id=\"sun\">"
      "<stop offset=\"0\" stop-color=\"" + hex(sunCore) + "\"/>"
      "<stop offset=\"1\" stop-color=\"" + hex(sunEdge) + "\"/>"
      "</radialGradient>\n"
      "</defs>\n"
      "<g clip-path=\"url(#square)\">\n" +
      rect(0, 0, 1, 1, "url(#sky)") + "\n" +
      "<circle cx=\"" + units(sunX) + "\" cy=\"" + units(sunY) + "\" r=\"" + units(sunRadius) +
      "\" fill=\"url(#sun)\" clip-path=\"url(#above)\"/>\n";
  // The skyline as one path: separate rectangles would show seams where they touch.
  svg += "<path fill=\"" + hex(city) + "\" d=\"";
  // The first building becomes "M0 168.96H33.28V256H0Z": top left, across, down to the bottom
  // edge, back and closed.
  for (const auto& [left, right, top] : buildings) {
    svg += "M" + units(left) + " " + units(top) + "H" + units(right) + "V256H" + units(left) + "Z";
  }
  svg += "\"/>\n";
  // Drawn after the skyline, since later SVG elements cover earlier ones.
  for (const auto& [wx, wy] : windows) svg += rect(wx, wy, windowSize, windowSize, hex(window)) + "\n";
  return svg + "</g>\n</svg>\n";
}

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
          // Sample points sit at the centres of an 8 x 8 grid within the texel, so they stay
          // strictly between 0 and 1 and never miss the last building, which ends at 1.00.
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
      // Dividing by the covered samples alone keeps edge colours undimmed, as straight alpha
      // needs. Texels with no covered sample keep the buffer's zeros, which also avoids dividing
      // by zero.
      if (covered > 0) {
        texel[0] = toByte(r / covered);
        texel[1] = toByte(g / covered);
        texel[2] = toByte(b / covered);
      }
      // Coverage becomes alpha: 16 of 64 samples give 0.25, stored as 64.
      texel[3] = toByte(static_cast<double>(covered) / (samples * samples));
    }
  }
  return rgba;
}

}  // namespace velvor::icon
