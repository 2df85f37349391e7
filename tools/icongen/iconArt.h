#pragma once

// The program's icon: a city skyline against a sunset, drawn from shapes in
// a unit square so that every size comes from the same design.

#include <cstdint>
#include <string>
#include <vector>

namespace velvor::icon {

// size x size texels, RGBA with straight (not premultiplied) alpha, rows top first.
std::vector<std::uint8_t> renderIcon(int size);

// The same design as a scalable SVG document (256 x 256 view box).
std::string renderIconSvg();

}  // namespace velvor::icon
