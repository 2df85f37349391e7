// Computes the page's irradiance cube, BRDF table and prefiltered atlas from
// the sky image, as the page's GPU would at start-up, and writes them as raw
// bytes.
// Usage: envgen SKY.hdr IRRADIANCE.bin BRDF.bin PREFILTER.bin
//          [--irradiance-size N] [--brdf-size N] [--environment-size N]

#include <chrono>
#include <cstdio>
#include <exception>
#include <span>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "../common/writeFile.h"
#include "brdfTable.h"
#include "environmentCube.h"
#include "irradianceCube.h"
#include "prefilteredAtlas.h"
#include "radianceHdr.h"
#include "skyTexture.h"

namespace {

constexpr const char* usage =
    "usage: envgen SKY.hdr IRRADIANCE.bin BRDF.bin PREFILTER.bin [--irradiance-size N] [--brdf-size N] "
    "[--environment-size N]\n";

// The sizes have defaults but the paths have none, so parseOptions insists on all four.
struct Options {
  std::string sky;
  std::string irradiance;
  std::string brdf;
  std::string prefilter;
  int irradianceSize = 256;
  int brdfSize = 512;
  int environmentSize = 1024;
};

int parseSize(std::string_view name, std::string_view text) {
  int value = 0;
  size_t used = 0;
  try {
    // stoi stops at the first character that does not fit and puts the count read into `used`:
    // "256x" gives 3 of 4 and is refused below. It throws when there is no number or it overflows
    // int.
    value = std::stoi(std::string(text), &used);
  } catch (const std::exception&) {
    used = 0;
  }
  // For empty text `used` equals the size, both 0, and the range check refuses it because value is
  // still 0.
  if (used != text.size() || value < 1 || value > 4096) {
    throw std::invalid_argument(std::string(name) + " takes a size from 1 to 4096, not '" + std::string(text) + "'");
  }
  return value;
}

Options parseOptions(int argc, char** argv) {
  Options options;
  int positional = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Options may stand before, between or after the files. Each takes the next argument as its
    // value, whatever that looks like.
    if (argument.starts_with("--")) {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(argument) + " needs a value");
      const std::string_view value = argv[++i];
      if (argument == "--irradiance-size") options.irradianceSize = parseSize(argument, value);
      else if (argument == "--brdf-size") options.brdfSize = parseSize(argument, value);
      else if (argument == "--environment-size") options.environmentSize = parseSize(argument, value);
      else throw std::invalid_argument("unknown option " + std::string(argument));
    } else {
      // The order of the slots is the order of the files on the command line.
      std::string* slots[] = {&options.sky, &options.irradiance, &options.brdf, &options.prefilter};
      if (positional >= 4) throw std::invalid_argument("too many arguments");
      *slots[positional++] = argument;
    }
  }
  if (positional != 4) throw std::invalid_argument("four files are needed");
  return options;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A view into `text`, valid only while that string lives unchanged.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velvor::environment;
  Options options;
  // Parsing has its own try block so that a wrong command line prints the usage and ends with 2,
  // while a failure in the work ends with 1.
  try {
    options = parseOptions(argc, argv);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "envgen: %s\n%s", error.what(), usage);
    return 2;
  }
  try {
    // The first time measured includes reading and decoding the image.
    auto start = std::chrono::steady_clock::now();
    // Held in a variable because the decoder gets only a view of it.
    const std::string file = velvor::tools::readFile(options.sky);
    // Used twice: the environment cube is made from it now, and the prefiltered atlas reads it
    // directly at the end.
    const SkyTexture sky(velvor::sky::decodeRadianceRgbe(bytesOf(file)));
    const EnvironmentCube environment(sky, options.environmentSize);
    std::printf("envgen: environment cube %d x %d per face in %.1f s\n", options.environmentSize,
                options.environmentSize, secondsSince(start));

    start = std::chrono::steady_clock::now();
    std::mutex printing;
    int reported = 0;
    // The lock covers the comparison, the update and the printing together, so calls from several
    // threads cannot report the same tenth twice.
    const auto cube = irradianceCube(environment, options.irradianceSize, [&](float done) {
      const std::lock_guard lock(printing);
      // Rounded down: 0.37 gives 3 and prints 30 %. A call that brings no new tenth prints
      // nothing, and a jump over several tenths prints only the last.
      const int tenth = static_cast<int>(done * 10.0f);
      if (tenth > reported) {
        reported = tenth;
        std::printf("envgen: irradiance cube %d %%\n", 10 * tenth);
        // Shows the progress at once even when the output goes to a pipe or a file, where it would
        // be buffered.
        std::fflush(stdout);
      }
    });
    // Each result is written as soon as it is ready, so a later failure leaves the finished files
    // in place.
    velvor::tools::writeFileAtomically(options.irradiance, cube);
    std::printf("envgen: %s, %d x %d per face, in %.1f s\n", options.irradiance.c_str(), options.irradianceSize,
                options.irradianceSize, secondsSince(start));

    start = std::chrono::steady_clock::now();
    // Depends on the size alone, not on the sky.
    velvor::tools::writeFileAtomically(options.brdf, brdfTable(options.brdfSize));
    std::printf("envgen: %s, %d x %d, in %.1f s\n", options.brdf.c_str(), options.brdfSize, options.brdfSize,
                secondsSince(start));

    start = std::chrono::steady_clock::now();
    const Atlas atlas = prefilteredAtlas(sky);
    velvor::tools::writeFileAtomically(options.prefilter, blurredLevelBytes(atlas));
    std::printf("envgen: %s, %zu blurred levels of a %d x %d atlas, in %.1f s\n", options.prefilter.c_str(),
                atlas.layout.levels.size() - 1, atlas.layout.width, atlas.layout.height, secondsSince(start));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "envgen: %s\n", error.what());
    return 1;
  }
  return 0;
}
