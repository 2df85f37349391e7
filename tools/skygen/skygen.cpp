// Renders the sunset sky panorama and writes it as a Radiance RGBE file.
// Usage: skygen OUTPUT.hdr

#include <cstdio>
#include <exception>

#include "../common/writeFile.h"
#include "panorama.h"
#include "radianceHdr.h"
#include "skyModel.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skygen OUTPUT.hdr\n");
    return 2;
  }
  try {
    const velvor::sky::SunsetSky sky(velvor::sky::SkyParameters{});
    const auto image = velvor::sky::renderPanorama(sky, 2048, 1024);
    velvor::tools::writeFileAtomically(argv[1], velvor::sky::encodeRadianceHdr(image));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "skygen: %s\n", error.what());
    return 1;
  }
  return 0;
}
