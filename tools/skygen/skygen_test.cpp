/*
 * Checks the sky pipeline at two levels. The first tests feed hand-made values to the texel codec,
 * the scanline encoder and decoder, the direction mapping and the sky model, so a failure points
 * at one stage. The SkyFile tests then decode the panorama the build wrote, once for the whole
 * suite, and measure it by direction: sun position, colour ratios, falloff below the horizon and
 * value range. They rely on the decoder and on directionAt, which the earlier tests cover. One
 * test compares the decoded file with ImageMagick's reading, and the last renders twice to compare
 * bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "../common/writeFile.h"
#include "panorama.h"
#include "radianceHdr.h"
#include "skyModel.h"

namespace velvor::sky {
namespace {

constexpr double pi = std::numbers::pi;

// The span only views the string's storage, so the string must outlive it and stay unmodified
// while the span is in use.
std::span<const std::uint8_t> bytesOf(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One texel of a decoded image.
std::array<float, 3> texel(const RgbImage& image, int column, int row) {
  // Texels are stored row by row, three floats each: column 1 of row 2 in a 2048-wide image starts
  // at (2 * 2048 + 1) * 3 = 12291. Neither coordinate is range-checked.
  const float* t = &image.texels[(static_cast<size_t>(row) * image.width + column) * 3];
  return {t[0], t[1], t[2]};
}

TEST(RgbeTexel, RoundTripKeepsEightBitsOfTheLargestChannel) {
  const std::vector<std::array<float, 3>> cases = {
      {1.0f, 1.0f, 1.0f},      {0.3f, 0.42f, 0.76f}, {47000.0f, 9000.0f, 300.0f},
      {1e-4f, 2e-4f, 3e-4f},   {5.0f, 0.0f, 0.0f},   {0.0f, 0.0f, 65000.0f},
  };
  for (const auto& rgb : cases) {
    const auto decoded = decodeRgbe(encodeRgbe(rgb[0], rgb[1], rgb[2]));
    const float largest = std::max({rgb[0], rgb[1], rgb[2]});
    for (int c = 0; c < 3; ++c) {
      // The three channels share one exponent, chosen by the largest, whose mantissa then lies in
      // 128..255. One mantissa step is therefore at most 1/128 of that channel. For 5.0 the
      // mantissa is 160 and a step is 1/32, within the 5/128 allowed. Small channels get the same
      // absolute tolerance, so 300 beside 47000 may be off by up to 367.
      EXPECT_NEAR(decoded[c], rgb[c], largest / 128.0f) << rgb[0] << " " << rgb[1] << " " << rgb[2];
    }
  }
}

TEST(RgbeTexel, BlackAndUnderflowEncodeAsZero) {
  // 1e-38 is still a nonzero float, and -1.0 has no RGBE form because mantissas are unsigned. Both
  // must give the same four zero bytes as black, which decode to exact zeros.
  for (const float value : {0.0f, 1e-38f, -1.0f}) {
    const auto rgbe = encodeRgbe(value, value, value);
    EXPECT_EQ(rgbe, (std::array<std::uint8_t, 4>{0, 0, 0, 0})) << value;
    EXPECT_EQ(decodeRgbe(rgbe), (std::array<float, 3>{0, 0, 0}));
  }
}

// Rows whose RGBE bytes form runs and literals of awkward lengths around the
// format's limits (runs of at most 127, literals of at most 128).
TEST(RadianceFile, RunLengthScanlinesDecodeToWhatWasEncoded) {
  struct Case {
    const char* name;
    std::vector<int> pattern;  // segment lengths, alternating runs and ramps
  };
  const std::vector<Case> cases = {
      {"narrowest", {8}},
      {"one long run", {0, 300}},
      {"one long ramp", {300}},
      {"runs of 3 and 4", {0, 3, 2, 4, 5, 3, 1, 4}},
      {"run of exactly 127 and 128", {1, 127, 1, 128, 2}},
      {"ramp of exactly 128 and 129", {128, 5, 129, 5}},
  };
  for (const auto& testCase : cases) {
    std::vector<float> row;
    float value = 1.0f;
    for (size_t segment = 0; segment < testCase.pattern.size(); ++segment) {
      // Even segments are ramps and odd ones runs, so a pattern that should open with a run starts
      // with an empty ramp: {0, 300} is no ramp texels, then 300 equal ones.
      const bool ramp = segment % 2 == 0;
      for (int i = 0; i < testCase.pattern[segment]; ++i) {
        // A run also changes the value on its first texel. Otherwise it would continue the last
        // texel of the ramp before it and be one longer than the pattern says.
        if (ramp || i == 0) {
          // Wraps after 200 so that long ramps stay in a small range: the 300-texel ramp goes
          // 2..200 in 199 texels, then 1..101.
          value = value >= 200.0f ? 1.0f : value + 1.0f;
        }
        row.insert(row.end(), {value, value * 0.5f, 0.25f});
      }
    }
    // Three identical rows make the decoder start a new scanline at the right byte; a single row
    // would not show whether it stopped in the wrong place.
    RgbImage image{static_cast<int>(row.size() / 3), 3, {}};
    for (int r = 0; r < image.height; ++r) {
      image.texels.insert(image.texels.end(), row.begin(), row.end());
    }
    const auto file = encodeRadianceHdr(image);
    const RgbImage decoded = decodeRadianceHdr(file);
    ASSERT_EQ(decoded.width, image.width) << testCase.name;
    ASSERT_EQ(decoded.height, image.height) << testCase.name;
    for (size_t i = 0; i < image.texels.size(); ++i) {
      // i - i % 3 is the index of the texel's red value, its largest channel in all these rows,
      // which sets the rounding error for green and blue too. 1/100 leaves a little room above the
      // 1/128 step.
      ASSERT_NEAR(decoded.texels[i], image.texels[i], image.texels[i - i % 3] / 100.0f)
          << testCase.name << " at " << i;
    }
  }
}

TEST(RadianceFile, MalformedFilesAreRefused) {
  const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 8\n";
  // Eight texels of four bytes. The row does not begin with 2, 2, so it reads as plain
  // uncompressed texels.
  const std::string flatRow(32, '\x80');
  // The scanline cases pass explicit lengths because their zero bytes would otherwise end the
  // string early. After 2, 2 come two width bytes, then counts: above 128 means a run of count
  // minus 128. So 0x89 is a run of 9 in a row of 8, while 0x88 0x01 fills the first channel
  // exactly and the next 0x88 lacks its value byte.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no signature", "P6\n" + header.substr(11) + flatRow},
      {"other pixel format", "#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 8\n" + flatRow},
      {"no format line", "#?RADIANCE\n\n-Y 1 +X 8\n" + flatRow},
      {"flipped rows", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n+Y 1 +X 8\n" + flatRow},
      {"header without end", "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"},
      {"truncated flat row", header + flatRow.substr(0, 31)},
      {"run past the row's end", header + std::string("\x02\x02\x00\x08\x89\x01", 6)},
      {"zero literal count", header + std::string("\x02\x02\x00\x08\x00", 5)},
      {"row width differs", header + std::string("\x02\x02\x00\x09\x88\x01", 6)},
      {"truncated run-length row", header + std::string("\x02\x02\x00\x08\x88\x01\x88", 7)},
  };
  for (const auto& [name, text] : cases) {
    EXPECT_THROW(decodeRadianceHdr(bytesOf(text)), std::runtime_error) << name;
  }
}

TEST(Panorama, DirectionsFollowThePageConvention) {
  struct Case {
    Vec3 direction;
    int column;
    int row;
  };
  // 2048 x 1024: +x at u = 0.5, +z at u = 0.75, -z at u = 0.25, up at the top row.
  const std::vector<Case> cases = {
      {{1, 0, 0}, 1024, 512},  {{0, 0, 1}, 1536, 512}, {{0, 0, -1}, 512, 512},
      {{0, 1, 0}, 1024, 0},    {{0, -1, 0}, 1024, 1023},
  };
  for (const auto& c : cases) {
    int column = 0;
    int row = 0;
    // Straight up and straight down have no azimuth, yet must land in column 1024, the +x column.
    // Straight down is v = 0, which would scale to row 1024, so it has to be held to the last row,
    // 1023.
    texelOf(c.direction, 2048, 1024, column, row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(row, c.row);
  }
  // A texel's centre direction maps back to the same texel.
  for (const auto& [u, v] : std::vector<std::pair<double, double>>{{0.1, 0.9}, {0.6, 0.3}, {0.99, 0.51}}) {
    // For u = 0.1, v = 0.9 this picks column 204 and row 102. The half-texel offsets below aim at
    // the texel's centre, so small rounding in the trigonometry cannot tip the result into a
    // neighbour.
    const int column = static_cast<int>(u * 2048);
    const int row = static_cast<int>((1.0 - v) * 1024);
    int backColumn = 0;
    int backRow = 0;
    texelOf(directionAt((column + 0.5) / 2048, 1.0 - (row + 0.5) / 1024), 2048, 1024, backColumn,
            backRow);
    EXPECT_EQ(backColumn, column);
    EXPECT_EQ(backRow, row);
  }
}

TEST(SunsetSkyModel, RadianceIsFiniteAndNonNegativeEverywhere) {
  const SunsetSky sky(SkyParameters{});
  for (int i = 0; i <= 180; ++i) {
    for (int j = 0; j < 72; ++j) {
      // Steps of 1 degree from nadir to zenith and 5 degrees around, including both poles and the
      // exact horizon at i = 90, where divisions by the height component would show up.
      const double elevation = (i - 90) * pi / 180.0;
      const double azimuth = j * 5.0 * pi / 180.0;
      const Vec3 d{std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                   std::cos(elevation) * std::sin(azimuth)};
      const Rgb value = sky.radiance(d);
      for (const double channel : {value.r, value.g, value.b}) {
        ASSERT_TRUE(std::isfinite(channel) && channel >= 0.0) << i << " " << j;
      }
    }
  }
  // The coarse grid need not hit the sun itself, so its direction is sampled separately.
  const Rgb sun = sky.radiance(sky.sunDirection());
  EXPECT_TRUE(std::isfinite(sun.r) && sun.r > 0.0);
}

TEST(SunsetSkyModel, RefusesASunBelowTheHorizon) {
  SkyParameters parameters;
  parameters.sunElevationDegrees = -1.0;
  EXPECT_THROW(SunsetSky{parameters}, std::invalid_argument);
}

// The generated file itself, as the build wrote it.
class SkyFile : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the large file is read and decoded a single time.
  // The tests share the result and must treat it as read-only; TearDownTestSuite frees it.
  static void SetUpTestSuite() {
    bytes_ = new std::string(tools::readFile(VELVOR_SKY_FILE));
    image_ = new RgbImage(decodeRadianceHdr(bytesOf(*bytes_)));
  }
  static void TearDownTestSuite() {
    delete bytes_;
    delete image_;
  }

  // Mean of the texels in a box of directions.
  static std::array<double, 3> mean(double elevationFrom, double elevationTo, double azimuthFrom,
                                    double azimuthTo) {
    // Every texel counts equally, with no weighting for the smaller solid angle near the poles.
    // Bounds are inclusive and tested at texel centres: elevations -1 to 0 select 6 rows of a
    // 1024-row image. A box containing no centre yields NaN, which fails the comparisons made on
    // it. Azimuth ranges cannot wrap past 180 degrees.
    std::array<double, 3> sum{};
    int count = 0;
    for (int row = 0; row < image_->height; ++row) {
      const double elevation = 90.0 - (row + 0.5) * 180.0 / image_->height;
      if (elevation < elevationFrom || elevation > elevationTo) continue;
      for (int column = 0; column < image_->width; ++column) {
        const double azimuth = ((column + 0.5) / image_->width - 0.5) * 360.0;  // from +x towards +z
        if (azimuth < azimuthFrom || azimuth > azimuthTo) continue;
        const auto t = texel(*image_, column, row);
        for (int c = 0; c < 3; ++c) sum[c] += t[c];
        ++count;
      }
    }
    for (auto& s : sum) s /= count;
    return sum;
  }

  static std::string* bytes_;
  static RgbImage* image_;
};

std::string* SkyFile::bytes_ = nullptr;
RgbImage* SkyFile::image_ = nullptr;

TEST_F(SkyFile, HeaderAndSizeAreThePagesFormat) {
  EXPECT_TRUE(bytes_->starts_with("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1024 +X 2048\n"));
  EXPECT_EQ(image_->width, 2048);
  EXPECT_EQ(image_->height, 1024);
  // Newer run-length form: every scanline starts with 2, 2 and the width.
  const size_t dataStart = std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1024 +X 2048\n").size();
  // The width is stored high byte first: 0x08, 0x00 is 2048.
  EXPECT_EQ(bytes_->substr(dataStart, 4), std::string("\x02\x02\x08\x00", 4));
  EXPECT_LT(bytes_->size(), 2048u * 1024u * 4u / 2u) << "run-length encoding should pay off";
}

TEST_F(SkyFile, BrightestTexelIsTheSunLowAboveTheHorizonOverPlusX) {
  size_t brightest = 0;
  for (size_t i = 0; i < image_->texels.size(); ++i) {
    // Compares single channel values, not luminance; on a tie the first one found stays.
    if (image_->texels[i] > image_->texels[brightest]) brightest = i;
  }
  const int column = static_cast<int>(brightest / 3 % image_->width);
  const int row = static_cast<int>(brightest / 3 / image_->width);
  const Vec3 d = directionAt((column + 0.5) / image_->width, 1.0 - (row + 0.5) / image_->height);
  const double elevation = std::asin(d.y) * 180.0 / pi;
  // The sign is opposite to the azimuth used by mean(), so the sun's positive angle here
  // corresponds to a negative one there.
  const double azimuthTowardsMinusZ = std::atan2(-d.z, d.x) * 180.0 / pi;
  EXPECT_GT(elevation, 1.0);
  EXPECT_LT(elevation, 8.0);
  EXPECT_GT(azimuthTowardsMinusZ, 0.0);
  EXPECT_LT(azimuthTowardsMinusZ, 30.0);

  // Matches the model's sun to within a texel or two.
  const SunsetSky sky(SkyParameters{});
  const Vec3& sun = sky.sunDirection();
  // For unit vectors the dot product is the cosine of the angle between them, so this requires
  // less than 0.5 degrees, where a texel spans about 0.18.
  EXPECT_GT(d.x * sun.x + d.y * sun.y + d.z * sun.z, std::cos(0.5 * pi / 180.0));

  const auto zenith = mean(85.0, 90.0, -180.0, 180.0);
  const auto disc = texel(*image_, column, row);
  const double zenithLuminance = 0.2126 * zenith[0] + 0.7152 * zenith[1] + 0.0722 * zenith[2];
  const double discLuminance = 0.2126 * disc[0] + 0.7152 * disc[1] + 0.0722 * disc[2];
  EXPECT_GT(discLuminance, 1000.0 * zenithLuminance);
}

TEST_F(SkyFile, ZenithIsBluerAndTheSunsetHorizonWarmer) {
  const auto zenith = mean(80.0, 90.0, -180.0, 180.0);
  const auto horizon = mean(0.5, 2.0, -180.0, 180.0);
  const auto horizonNearSun = mean(0.5, 2.0, -25.0, 0.0);  // the sun is towards -z
  // Ratios of blue to red compare hue independently of how bright each region is.
  EXPECT_GT(zenith[2] / zenith[0], horizon[2] / horizon[0]);
  EXPECT_GT(zenith[2] / zenith[0], 1.5) << "a blue zenith";
  EXPECT_GT(horizonNearSun[0] / horizonNearSun[2], 4.0 * zenith[0] / zenith[2]);
  // The glow around the sun outshines the zenith.
  EXPECT_GT(horizonNearSun[0], 10.0 * zenith[0]);
}

TEST_F(SkyFile, HazeBelowTheHorizonDarkensTowardsTheNadir) {
  double previous = mean(-1.0, 0.0, -180.0, 180.0)[1];
  for (const double depth : {5.0, 15.0, 45.0, 80.0}) {
    // Bands one degree high, such as -6 to -5 for depth 5, compared by green alone. Each must be
    // darker than the one above it.
    const double level = mean(-depth - 1.0, -depth, -180.0, 180.0)[1];
    EXPECT_LT(level, previous) << depth;
    previous = level;
  }
  EXPECT_LT(previous, 0.1 * mean(-1.0, 0.0, -180.0, 180.0)[1]);
}

TEST_F(SkyFile, ValuesAreFiniteAndFitSixteenBitFloats) {
  for (const float value : image_->texels) {
    ASSERT_TRUE(std::isfinite(value) && value >= 0.0f);
    // 65504 is the largest finite half float; anything well beyond it would become infinity on
    // upload.
    ASSERT_LT(value, 65504.0f) << "the page uploads the sky as 16-bit floats";
  }
}

TEST_F(SkyFile, ImageMagickReadsTheSameImage) {
  // ImageMagick's 16-bit build clamps to [0, 1], which still checks the
  // header, the run-length decoding and every texel below 1.
  const std::string command =
      std::string("convert '") + VELVOR_SKY_FILE + "' -set colorspace sRGB -depth 16 -endian LSB rgb:-";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::vector<std::uint8_t> samples(static_cast<size_t>(2048) * 1024 * 3 * 2);
  // popen starts a shell and can succeed even when the command fails, so the full byte count is
  // what shows that the conversion worked.
  ASSERT_EQ(std::fread(samples.data(), 1, samples.size(), pipe.get()), samples.size());
  size_t compared = 0;
  for (size_t i = 0; i < image_->texels.size(); ++i) {
    const double theirs = (samples[2 * i] | samples[2 * i + 1] << 8) / 65535.0;
    const double ours = std::min(1.0f, image_->texels[i]);
    // Readers differ by half a mantissa step: 1/256 of the texel's largest channel.
    const size_t first = i - i % 3;
    const double largest = std::max({image_->texels[first], image_->texels[first + 1],
                                     image_->texels[first + 2]});
    ASSERT_NEAR(theirs, ours, largest / 256.0 + 2.0 / 65535.0) << "sample " << i;
    // Samples clamped to 1 on both sides agree trivially. Counting the rest, and requiring more
    // than half, keeps the comparison meaningful.
    compared += ours < 1.0;
  }
  EXPECT_GT(compared, image_->texels.size() / 2);
}

TEST(SunsetSkyModel, RenderingIsDeterministic) {
  // Rows are shared among threads; the bytes must not depend on their timing.
  const SunsetSky sky(SkyParameters{});
  const auto first = encodeRadianceHdr(renderPanorama(sky, 256, 128));
  // Builds a second sky from the same parameters, so the model's setup must be repeatable as well
  // as the rendering.
  const auto second = encodeRadianceHdr(renderPanorama(SunsetSky(SkyParameters{}), 256, 128));
  EXPECT_TRUE(first == second);
}

}  // namespace
}  // namespace velvor::sky
