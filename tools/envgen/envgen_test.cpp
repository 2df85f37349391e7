#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "brdfTable.h"
#include "cubeFaces.h"
#include "environmentCube.h"
#include "halfFloat.h"
#include "irradianceCube.h"
#include "prefilteredAtlas.h"
#include "radianceHdr.h"
#include "skyTexture.h"

namespace velvor::environment {
namespace {

constexpr double pi = std::numbers::pi;

struct ReadBackTexel {
  int face;
  int column;
  int row;
  Direction direction;
};

// The GPU read-back of a 16-texel cube drawn by three.js's cube camera.
std::vector<ReadBackTexel> readBackTexels() {
  std::ifstream in(VELVOR_CUBE_FACE_TEXELS);
  const std::map<std::string, int> faces = {{"+X", 0}, {"-X", 1}, {"+Y", 2}, {"-Y", 3}, {"+Z", 4}, {"-Z", 5}};
  std::vector<ReadBackTexel> texels;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string face;
    ReadBackTexel texel{};
    fields >> face >> texel.column >> texel.row >> texel.direction.x >> texel.direction.y >> texel.direction.z;
    texel.face = faces.at(face);
    texels.push_back(texel);
  }
  return texels;
}

TEST(CubeFaces, TexelsAndDirectionsAreTheGpuCubeCameras) {
  const auto texels = readBackTexels();
  ASSERT_EQ(texels.size(), 42u);
  for (const auto& t : texels) {
    const std::string where = std::string(faceNames[t.face]) + " " + std::to_string(t.column) + " " +
                              std::to_string(t.row);
    const Direction d = texelDirection(t.face, 16, t.column, t.row);
    EXPECT_NEAR(d.x, t.direction.x, 2e-6) << where;
    EXPECT_NEAR(d.y, t.direction.y, 2e-6) << where;
    EXPECT_NEAR(d.z, t.direction.z, 2e-6) << where;
    const FacePosition p = facePosition(t.direction);
    EXPECT_EQ(p.face, t.face) << where;
    EXPECT_EQ(static_cast<int>(p.s * 16.0f), t.column) << where;
    EXPECT_EQ(static_cast<int>(p.t * 16.0f), t.row) << where;
  }
}

TEST(CubeFaces, AxesHitTheCentresOfTheirFaces) {
  const std::array<Direction, 6> axes = {{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}}};
  for (int face = 0; face < faceCount; ++face) {
    const FacePosition p = facePosition(axes[face]);
    EXPECT_EQ(p.face, face);
    EXPECT_FLOAT_EQ(p.s, 0.5f) << faceNames[face];
    EXPECT_FLOAT_EQ(p.t, 0.5f) << faceNames[face];
  }
}

TEST(HalfFloats, TheSkyIsTruncatedAndClampedWhileTheGpuRounds) {
  struct Case {
    float value;
    float truncated;
    float rounded;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1.0f},
      {65504.0f, 65504.0f, 65504.0f},
      {70000.0f, 65504.0f, INFINITY},
      {65519.0f, 65504.0f, 65504.0f},
      // Halfway between 1 + 2^-10 and 1 + 2^-9: cut down, or rounded to the even mantissa.
      {1.00146484375f, 1.0009765625f, 1.001953125f},
      // Exactly halfway between 1 and 1 + 2^-10, and just above.
      {1.00048828125f, 1.0f, 1.0f},
      {1.0005f, 1.0f, 1.0009765625f},
      {-3.14159f, -3.140625f, -3.140625f},
      // Subnormal halves: multiples of 2^-24.
      {5.9604645e-08f, 5.9604645e-08f, 5.9604645e-08f},
      {1.5f * 5.9604645e-08f, 5.9604645e-08f, 1.1920929e-07f},
      {2.0e-08f, 0.0f, 0.0f},
      {0.0f, 0.0f, 0.0f},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(truncatedToHalf(c.value), c.truncated) << c.value;
    EXPECT_EQ(roundedToHalf(c.value), c.rounded) << c.value;
  }
}

TEST(SkyTexture, DecodesAsThreeJsAndFlipsTheRows) {
  // byte * 2^(e - 128) / 255, clamped to 65504, mantissa cut to 10 bits.
  EXPECT_EQ(decodeAsHalfFloats({255, 128, 0, 129}), (Rgb{2.0f, 1.00390625f, 0.0f}));
  EXPECT_EQ(decodeAsHalfFloats({255, 255, 1, 128 + 17}), (Rgb{65504.0f, 65504.0f, 514.0f}));
  EXPECT_EQ(decodeAsHalfFloats({9, 9, 9, 0}), (Rgb{0.0f, 0.0f, 0.0f}));

  // Two columns, two scanlines: red top left, green top right, blue bottom left.
  const sky::RgbeImage image{2, 2, {{255, 0, 0, 129}, {0, 255, 0, 129}, {0, 0, 255, 129}, {0, 0, 0, 0}}};
  const SkyTexture sky(image);
  EXPECT_EQ(sky.texel(0, 1), (Rgb{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(sky.texel(0, 0), (Rgb{0.0f, 0.0f, 2.0f}));
  // v = 1 is the top scanline; texel centres sit at 0.25 and 0.75.
  EXPECT_EQ(sky.sample(0.25f, 0.75f), (Rgb{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(sky.sample(0.5f, 0.75f), (Rgb{1.0f, 1.0f, 0.0f}));
  // Clamped, not wrapped, at the left and right edges.
  EXPECT_EQ(sky.sample(0.0f, 0.75f), (Rgb{2.0f, 0.0f, 0.0f}));
  EXPECT_EQ(sky.sample(1.0f, 0.75f), (Rgb{0.0f, 2.0f, 0.0f}));
}

// A sky whose colour is 0.5 + 0.5 d in each direction d, under the page's
// equirectangular convention.
SkyTexture directionSky(int width, int height) {
  sky::RgbeImage image{width, height, {}};
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const double azimuth = ((column + 0.5) / width - 0.5) * 2.0 * pi;
      const double latitude = (0.5 - (row + 0.5) / height) * pi;
      const std::array<double, 3> d = {std::cos(latitude) * std::cos(azimuth), std::sin(latitude),
                                       std::cos(latitude) * std::sin(azimuth)};
      image.texels.push_back(sky::encodeRgbe(static_cast<float>(0.5 + 0.5 * d[0]), static_cast<float>(0.5 + 0.5 * d[1]),
                                             static_cast<float>(0.5 + 0.5 * d[2])));
    }
  }
  return SkyTexture(image);
}

TEST(EnvironmentCube, HoldsTheSkyInEachTexelsDirection) {
  const EnvironmentCube cube(directionSky(256, 128), 16);
  for (int face = 0; face < faceCount; ++face) {
    for (int row = 0; row < 16; row += 5) {
      for (int column = 0; column < 16; column += 3) {
        const Direction d = texelDirection(face, 16, column, row);
        const Rgb colour = cube.texel(face, column, row);
        EXPECT_NEAR(colour[0], 0.5f + 0.5f * d.x, 0.02f) << faceNames[face] << " " << column << " " << row;
        EXPECT_NEAR(colour[1], 0.5f + 0.5f * d.y, 0.02f) << faceNames[face] << " " << column << " " << row;
        EXPECT_NEAR(colour[2], 0.5f + 0.5f * d.z, 0.02f) << faceNames[face] << " " << column << " " << row;
      }
    }
  }
}

// Faces +X ... -Z filled with 1 ... 6, and +Z and +Y also varying by texel.
EnvironmentCube numberedCube(int size) {
  EnvironmentCube cube(Rgb{}, size);
  for (int face = 0; face < faceCount; ++face) {
    for (int row = 0; row < size; ++row) {
      for (int column = 0; column < size; ++column) {
        const float f = static_cast<float>(face + 1);
        cube.setTexel(face, column, row, {f, static_cast<float>(column), static_cast<float>(row)});
      }
    }
  }
  cube.updateBorders();
  return cube;
}

TEST(EnvironmentCube, BordersComeFromTheNeighbouringFaces) {
  const int size = 8;
  const EnvironmentCube cube = numberedCube(size);
  for (int i = 0; i < size; ++i) {
    // Left of +X lies the last column of +Z, rows alike.
    EXPECT_EQ(cube.texel(0, -1, i), cube.texel(4, size - 1, i)) << i;
    // Right of +X lies the first column of -Z.
    EXPECT_EQ(cube.texel(0, size, i), cube.texel(5, 0, i)) << i;
    // Above +X's first row lies +Y's last column, running the other way.
    EXPECT_EQ(cube.texel(0, i, -1), cube.texel(2, size - 1, size - 1 - i)) << i;
    // Beyond -Y's last row lies -Z's last row, mirrored.
    EXPECT_EQ(cube.texel(3, i, size), cube.texel(5, size - 1 - i, size - 1)) << i;
  }
}

TEST(EnvironmentCube, SamplesSeamlesslyAcrossEdgesAndCorners) {
  const EnvironmentCube cube = numberedCube(8);
  // Inside a face, between four texel centres.
  EXPECT_FLOAT_EQ(cube.sample(normalize(facePoint(4, 0.25f, 0.5f)))[0], 5.0f);
  // On the edge of +X and +Z: half of each.
  EXPECT_FLOAT_EQ(cube.sample(normalize({1.0f, 0.1f, 1.0f}))[0], 3.0f);
  EXPECT_FLOAT_EQ(cube.sample(normalize({-1.0f, -0.3f, -1.0f}))[0], 4.0f);
  // At the corner of +X, +Y and +Z: a third of each.
  EXPECT_FLOAT_EQ(cube.sample(normalize({1.0f, 1.0f, 1.0f}))[0], 3.0f);
  EXPECT_FLOAT_EQ(cube.sample(normalize({-1.0f, -1.0f, -1.0f}))[0], 4.0f);
}

TEST(EnvironmentCube, SamplesWhereTheFaceTableSays) {
  // The sums' eight-lane lookup against the face table, read texel by texel.
  const EnvironmentCube cube = numberedCube(8);
  std::uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
  };
  for (int i = 0; i < 2000; ++i) {
    const Direction d{next(), next(), next()};
    const FacePosition p = facePosition(d);
    const float x = p.s * 8.0f - 0.5f;
    const float y = p.t * 8.0f - 0.5f;
    const int column = static_cast<int>(std::floor(x));
    const int row = static_cast<int>(std::floor(y));
    const float a = x - std::floor(x);
    const float b = y - std::floor(y);
    const Rgb sampled = cube.sample(d);
    for (int c = 0; c < 3; ++c) {
      const float lower = cube.texel(p.face, column, row)[c] +
                          a * (cube.texel(p.face, column + 1, row)[c] - cube.texel(p.face, column, row)[c]);
      const float upper = cube.texel(p.face, column, row + 1)[c] +
                          a * (cube.texel(p.face, column + 1, row + 1)[c] - cube.texel(p.face, column, row + 1)[c]);
      ASSERT_EQ(sampled[c], lower + b * (upper - lower)) << d.x << " " << d.y << " " << d.z;
    }
  }
}

TEST(IrradianceCompression, StoresOneMinusExpOfATenthOfE) {
  const std::pair<float, int> cases[] = {
      {0.0f, 0},  {0.02f, 1},    {1.0f, 24},   {2.0f, 46},      {10.0f, 161},
      {30.0f, 242}, {60.0f, 254}, {100.0f, 255}, {1.0e9f, 255}, {INFINITY, 255},
  };
  for (const auto& [e, byte] : cases) {
    EXPECT_EQ(compressedIrradiance(e), byte) << e;
  }
}

TEST(IrradianceCube, OfAUniformSkyIsUniform) {
  // The phi sum factors out: E = pi c mean(cos theta sin theta) over the theta grid.
  double weight = 0.0;
  int count = 0;
  for (int k = 0; 0.025 * k < pi / 2; ++k, ++count) {
    weight += std::cos(0.025 * k) * std::sin(0.025 * k);
  }
  const Rgb colour = {2.0f, 5.0f, 10.0f};
  std::array<int, 3> expected{};
  for (int c = 0; c < 3; ++c) {
    const double e = pi * colour[c] * weight / count;
    expected[c] = static_cast<int>(std::lround(255.0 * (1.0 - std::exp(-0.1 * e))));
  }
  EXPECT_EQ(expected, (std::array<int, 3>{46, 100, 161}));

  const auto cube = irradianceCube(EnvironmentCube(colour, 8), 4);
  ASSERT_EQ(cube.size(), 6u * 4 * 4 * 4);
  for (size_t texel = 0; texel < cube.size(); texel += 4) {
    EXPECT_EQ(cube[texel], expected[0]) << texel / 4;
    EXPECT_EQ(cube[texel + 1], expected[1]) << texel / 4;
    EXPECT_EQ(cube[texel + 2], expected[2]) << texel / 4;
    EXPECT_EQ(cube[texel + 3], 255) << texel / 4;
  }
}

TEST(IrradianceCube, FacesTheLight) {
  // Bright above the horizon, black below.
  EnvironmentCube cube(Rgb{}, 8);
  for (int face = 0; face < faceCount; ++face) {
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 8; ++column) {
        const float bright = texelDirection(face, 8, column, row).y > 0.0f ? 4.0f : 0.0f;
        cube.setTexel(face, column, row, {bright, bright, bright});
      }
    }
  }
  cube.updateBorders();
  // (Exactly up or down the shader's frame is undefined: no texel centre lies there.)
  const float up = irradiance(cube, {0.01f, 1.0f, 0.0f})[0];
  EXPECT_NEAR(up, 4.0f, 0.05f);
  EXPECT_LT(irradiance(cube, {0.0f, -1.0f, 0.01f})[0], 0.1f * up);
  const float side = irradiance(cube, {0.0f, 0.0f, 1.0f})[0];
  EXPECT_GT(side, 0.3f * up);
  EXPECT_LT(side, 0.7f * up);
}

// The table's integral in double precision, with the sample frame for
// N = +z written out: tangent (0, -1, 0), bitangent (1, 0, 0).
std::array<double, 2> brdfInDouble(double NdotV, double roughness) {
  const double v[3] = {std::sqrt(1.0 - NdotV * NdotV), 0.0, NdotV};
  const double a = roughness * roughness;
  const double k = a / 2.0;
  auto schlick = [k](double x) { return x / (x * (1.0 - k) + k); };
  double scale = 0.0;
  double bias = 0.0;
  for (std::uint32_t i = 0; i < 1024; ++i) {
    std::uint32_t reversed = 0;
    for (int bit = 0; bit < 32; ++bit) reversed |= ((i >> bit) & 1u) << (31 - bit);
    const double xi = reversed / 4294967296.0;
    const double phi = 2.0 * pi * i / 1024.0;
    const double cosTheta = std::sqrt((1.0 - xi) / (1.0 + (a * a - 1.0) * xi));
    const double sinTheta = std::sqrt(1.0 - cosTheta * cosTheta);
    const double h[3] = {std::sin(phi) * sinTheta, -std::cos(phi) * sinTheta, cosTheta};
    const double VdotH = v[0] * h[0] + v[1] * h[1] + v[2] * h[2];
    const double l[3] = {2.0 * VdotH * h[0] - v[0], 2.0 * VdotH * h[1] - v[1], 2.0 * VdotH * h[2] - v[2]};
    const double NdotL = l[2] / std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
    if (NdotL > 0.0) {
      const double visibility = schlick(NdotV) * schlick(NdotL) * std::max(VdotH, 0.0) / (h[2] * NdotV);
      const double fresnel = std::pow(1.0 - std::max(VdotH, 0.0), 5.0);
      scale += (1.0 - fresnel) * visibility;
      bias += fresnel * visibility;
    }
  }
  return {scale / 1024.0, bias / 1024.0};
}

TEST(BrdfTable, TexelsHoldTheIntegralAtTheirCentres) {
  const int size = 32;
  const auto table = brdfTable(size);
  ASSERT_EQ(table.size(), 2u * size * size);
  const std::pair<int, int> texels[] = {{0, 0}, {31, 0}, {0, 31}, {31, 31}, {10, 20}, {20, 10}, {15, 15}};
  for (const auto& [column, row] : texels) {
    const auto [scale, bias] = brdfInDouble((column + 0.5) / size, (row + 0.5) / size);
    const size_t at = (static_cast<size_t>(row) * size + column) * 2;
    EXPECT_NEAR(table[at] / 255.0, scale, 0.6 / 255) << column << " " << row;
    EXPECT_NEAR(table[at + 1] / 255.0, bias, 0.6 / 255) << column << " " << row;
  }
  // A smooth surface seen head-on reflects F0 itself: scale 1, bias 0.
  const auto smooth = integrateBrdf(0.999f, 0.02f);
  EXPECT_NEAR(smooth[0], 1.0f, 0.01f);
  EXPECT_NEAR(smooth[1], 0.0f, 0.01f);
}

TEST(BrdfTable, RadicalInverseReversesTheBits) {
  EXPECT_EQ(radicalInverse(0), 0.0f);
  EXPECT_EQ(radicalInverse(1), 0.5f);
  EXPECT_EQ(radicalInverse(2), 0.25f);
  EXPECT_EQ(radicalInverse(3), 0.75f);
  EXPECT_EQ(radicalInverse(6), 0.375f);
}

TEST(PrefilteredAtlas, LaysOutThreeJsLevels) {
  struct Case {
    int skyWidth;
    int width;
    int height;
    std::vector<std::array<int, 3>> levels;  // size, x, y
  };
  const Case cases[] = {
      {2048, 1536, 2048,
       {{512, 0, 0}, {256, 0, 1024}, {128, 0, 1536}, {64, 0, 1792}, {32, 0, 1920}, {16, 0, 1984},
        {16, 48, 1984}, {16, 96, 1984}, {16, 144, 1984}, {16, 192, 1984}, {16, 240, 1984}, {16, 288, 1984}}},
      // The smallest sky: 16-texel faces in an atlas at least 336 wide.
      {64, 336, 64,
       {{16, 0, 0}, {16, 48, 0}, {16, 96, 0}, {16, 144, 0}, {16, 192, 0}, {16, 240, 0}, {16, 288, 0}}},
      // Not a power of two: the largest below a quarter of the width.
      {1000, 384, 512,
       {{128, 0, 0}, {64, 0, 256}, {32, 0, 384}, {16, 0, 448}, {16, 48, 448}, {16, 96, 448}, {16, 144, 448},
        {16, 192, 448}, {16, 240, 448}, {16, 288, 448}}},
  };
  for (const auto& c : cases) {
    const AtlasLayout layout = atlasLayout(c.skyWidth);
    EXPECT_EQ(layout.width, c.width) << c.skyWidth;
    EXPECT_EQ(layout.height, c.height) << c.skyWidth;
    ASSERT_EQ(layout.levels.size(), c.levels.size()) << c.skyWidth;
    for (size_t i = 0; i < c.levels.size(); ++i) {
      const auto& level = layout.levels[i];
      EXPECT_EQ((std::array<int, 3>{level.size, level.x, level.y}), c.levels[i]) << c.skyWidth << " level " << i;
    }
  }
  EXPECT_THROW(atlasLayout(63), std::invalid_argument);
}

TEST(PrefilteredAtlas, OfAUniformSkyIsUniformOnEveryLevel) {
  // Every blur's weights sum to one: each level keeps the sky's colour.
  const sky::RgbeImage image{128, 64, std::vector<std::array<std::uint8_t, 4>>(128 * 64, {160, 80, 40, 131})};
  const SkyTexture sky(image);
  const Rgb colour = sky.texel(0, 0);
  const Atlas atlas = prefilteredAtlas(sky);
  std::vector<bool> covered(static_cast<size_t>(atlas.layout.width) * atlas.layout.height);
  for (const AtlasLevel& level : atlas.layout.levels) {
    for (int row = 0; row < 2 * level.size; ++row) {
      for (int column = 0; column < 3 * level.size; ++column) {
        const float* t = atlas.texel(level.x + column, level.y + row);
        for (int c = 0; c < 3; ++c) {
          ASSERT_NEAR(t[c], colour[c], colour[c] / 1024) << level.size << " " << column << " " << row;
        }
        ASSERT_EQ(t[3], 1.0f);
        covered[static_cast<size_t>(level.y + row) * atlas.layout.width + level.x + column] = true;
      }
    }
  }
  // What no level covers stays 0, as the GPU's new target was.
  for (size_t i = 0; i < covered.size(); ++i) {
    if (!covered[i]) ASSERT_EQ(atlas.texels[4 * i], 0.0f) << i;
  }

  // The blurred levels only: all but the first.
  const auto bytes = blurredLevelBytes(atlas);
  size_t texels = 0;
  for (const AtlasLevel& level : atlas.layout.levels) texels += 6u * level.size * level.size;
  const int first = atlas.layout.levels[0].size;
  ASSERT_EQ(bytes.size(), 8 * (texels - 6u * first * first));
  // Little-endian half floats: the second level's first texel's red, then alpha 1 (0x3C00).
  const std::uint16_t red = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  EXPECT_EQ(floatFromHalf(red), atlas.texel(atlas.layout.levels[1].x, atlas.layout.levels[1].y)[0]);
  EXPECT_EQ(bytes[6], 0x00);
  EXPECT_EQ(bytes[7], 0x3C);
}

TEST(PrefilteredAtlas, SpreadsABrightSpotFurtherOnEachLevel) {
  // A dim sky with a bright patch straight along +X: from level to level the
  // patch's peak never rises, and on the roughest levels it is spread thin.
  sky::RgbeImage image{256, 128, std::vector<std::array<std::uint8_t, 4>>(256 * 128, {128, 128, 128, 128})};
  for (int row = 62; row < 66; ++row) {
    for (int column = 126; column < 130; ++column) image.texels[row * 256 + column] = {128, 128, 128, 140};
  }
  const Atlas atlas = prefilteredAtlas(SkyTexture(image));
  // The centre of +X, the first tile of each level's block.
  std::vector<float> peaks;
  for (const AtlasLevel& level : atlas.layout.levels) {
    peaks.push_back(atlas.texel(level.x + level.size / 2, level.y + level.size / 2)[0]);
  }
  EXPECT_GT(peaks.front(), 1000.0f);
  for (size_t i = 1; i < peaks.size(); ++i) EXPECT_LE(peaks[i], peaks[i - 1]) << "level " << i;
  EXPECT_LT(peaks.back(), peaks.front() / 100);
  EXPECT_GT(peaks.back(), 0.5f);
}

}  // namespace
}  // namespace velvor::environment
