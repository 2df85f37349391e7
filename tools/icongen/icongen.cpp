// Draws the program's icon at every size it is needed in:
//   icongen FAVICON.ico WINDOW_ICON.cpp ICON_DIRECTORY
// writes the page's 16 x 16 favicon (PNG data), the host's 32 x 32 RGBA
// window icon as C++ source, and velvor-N.png and the scalable velvor.svg for
// the desktop icon theme.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "../common/writeFile.h"
#include "iconArt.h"
#include "png.h"
#include "windowIconSource.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: icongen FAVICON.ico WINDOW_ICON.cpp ICON_DIRECTORY\n");
    return 2;
  }
  try {
    using namespace velvor::icon;
    velvor::tools::writeFileAtomically(argv[1], encodePng(renderIcon(16), 16, 16));

    const std::string source = windowIconSource(renderIcon(32));
    velvor::tools::writeFileAtomically(
        argv[2], {reinterpret_cast<const std::uint8_t*>(source.data()), source.size()});

    const std::filesystem::path directory(argv[3]);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
      velvor::tools::writeFileAtomically(directory / ("velvor-" + std::to_string(size) + ".png"),
                                         encodePng(renderIcon(size), size, size));
    }
    const std::string svg = renderIconSvg();
    velvor::tools::writeFileAtomically(directory / "velvor.svg",
                                       {reinterpret_cast<const std::uint8_t*>(svg.data()), svg.size()});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "icongen: %s\n", error.what());
    return 1;
  }
  return 0;
}
