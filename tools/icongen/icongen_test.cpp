/*
 * Tests the PNG coder on made-up and damaged images, then the drawing, then the icon files the
 * build wrote. Expected pixels for the built files come from a fresh renderIcon() call, so stale
 * files fail. The build must define VELVOR_FAVICON_FILE and VELVOR_ICON_DIR, and the identify and
 * rsvg-convert commands must be installed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/writeFile.h"
#include "iconArt.h"
#include "png.h"

namespace velvor::icon {
namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// Returns what the command prints to standard output. The exit status is dropped, so a failed
// command shows up only as empty or wrong output in the caller's checks.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  size_t read = 0;
  while (pipe && (read = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    output.append(buffer, read);
  }
  return output;
}

TEST(Png, EncodedImagesDecodeToTheSamePixels) {
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{1, 1}, {3, 2}, {16, 16}, {5, 9}}) {
    std::vector<std::uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    // Values wrap at 256, so the filter's differences wrap too: i = 7 gives 259 + 1 = 260, stored
    // as 4.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    const DecodedPng decoded = decodePng(encodePng(pixels, width, height));
    EXPECT_EQ(decoded.width, width);
    EXPECT_EQ(decoded.height, height);
    EXPECT_EQ(decoded.pixels, pixels) << width << " x " << height;
  }
  // A 2 x 2 image needs 16 bytes, so 15 is one short.
  EXPECT_THROW(encodePng(std::vector<std::uint8_t>(15), 2, 2), std::invalid_argument);
}

TEST(Png, DamagedFilesAreRefused) {
  const auto good = encodePng(renderIcon(4), 4, 4);
  auto badSignature = good;
  badSignature[1] = 'Q';
  auto badChecksum = good;
  // The last 12 bytes are the end chunk and the 4 before them the data chunk's checksum, so this
  // byte is the fourth from the end of the compressed data.
  badChecksum[good.size() - 20] ^= 0x40;  // inside the image data
  // Cuts the 12-byte end chunk in half, which the decoder notices before it reads the chunk's
  // length.
  std::vector<std::uint8_t> truncated(good.begin(), good.end() - 6);
  for (const std::vector<std::uint8_t>* damaged : {&badSignature, &badChecksum, &truncated}) {
    EXPECT_THROW(decodePng(*damaged), std::runtime_error);
  }
}

TEST(IconArt, RoundedCornersAreTransparentAndTheMiddleOpaque) {
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const auto rgba = renderIcon(size);
    ASSERT_EQ(rgba.size(), static_cast<size_t>(size) * size * 4);
    // Index 3 is the first texel's alpha; below 64 means less than about a quarter covered.
    EXPECT_LT(rgba[3], 64) << size;                                  // top-left corner
    EXPECT_LT(rgba[rgba.size() - 1], 64) << size;                    // bottom-right corner
    EXPECT_EQ(rgba[(static_cast<size_t>(size / 2) * size + size / 2) * 4 + 3], 255) << size;
  }
}

TEST(Favicon, IsASixteenPixelRgbaPng) {
  const auto file = bytesOf(tools::readFile(VELVOR_FAVICON_FILE));
  const DecodedPng png = decodePng(file);
  EXPECT_EQ(png.width, 16);
  EXPECT_EQ(png.height, 16);
  EXPECT_EQ(png.bitDepth, 8);
  EXPECT_EQ(png.colourType, 6);
  EXPECT_EQ(png.pixels, renderIcon(16));

  // ImageMagick agrees, reading the content whatever the file's name says.
  const std::string identified =
      run(std::string("identify -format '%m %w %h %z %[channels]' '") + VELVOR_FAVICON_FILE + "'");
  EXPECT_EQ(identified, "PNG 16 16 8 srgba");
}

TEST(ThemeIcons, EverySizeHoldsTheDesign) {
  // These sizes match the list in icongen's main(); a size added there is tested only if it is
  // added here.
  for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
    const std::string path = std::string(VELVOR_ICON_DIR) + "/velvor-" + std::to_string(size) + ".png";
    const DecodedPng png = decodePng(bytesOf(tools::readFile(path)));
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_EQ(png.pixels, renderIcon(size)) << size;
  }
}

// The scalable icon, drawn by librsvg as desktops draw it, is the same design
// as the bitmaps: close on average, and off only along anti-aliased edges.
TEST(ThemeIcons, TheScalableIconDrawsTheSameDesign) {
  const std::string path = std::string(VELVOR_ICON_DIR) + "/velvor.svg";
  const std::string svg = tools::readFile(path);
  EXPECT_EQ(svg, renderIconSvg());
  const int size = 64;
  // The 64s in the command must match size above.
  const DecodedPng drawn = decodePng(bytesOf(run("rsvg-convert -w 64 -h 64 '" + path + "'")));
  ASSERT_EQ(drawn.width, size);
  ASSERT_EQ(drawn.height, size);
  const auto expected = renderIcon(size);
  ASSERT_EQ(drawn.pixels.size(), expected.size());
  double total = 0.0;
  int farOff = 0;
  for (size_t texel = 0; texel < expected.size(); texel += 4) {
    int worst = 0;
    for (size_t channel = 0; channel < 4; ++channel) {
      // Colours only count where the texel is visible.
      const bool colour = channel < 3;
      // Weighting by alpha keeps the colour of nearly transparent texels from counting in full:
      // 200 at alpha 51 compares as 40.
      const int a = colour ? expected[texel + channel] * expected[texel + 3] / 255 : expected[texel + channel];
      const int b = colour ? drawn.pixels[texel + channel] * drawn.pixels[texel + 3] / 255 : drawn.pixels[texel + channel];
      worst = std::max(worst, std::abs(a - b));
      total += std::abs(a - b);
    }
    if (worst > 48) ++farOff;
  }
  EXPECT_LT(total / expected.size(), 3.0);
  // 4096 / 50 is 81 in integers, so at most 80 texels may differ by more than 48 in some channel.
  EXPECT_LT(farOff, size * size / 50) << "texels far off the bitmap";
}

}  // namespace
}  // namespace velvor::icon
