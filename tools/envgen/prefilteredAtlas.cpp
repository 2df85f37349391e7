/*
 * Builds an atlas of increasingly blurred copies of the sky and serialises the blurred part.
 * prefilteredAtlas lays out the levels, projects the sky into level 0, then makes each further
 * level from the one before it, so the levels must be computed in order. A blur runs as two
 * halfBlur passes that bounce between the atlas and a scratch atlas of the same layout.
 * BlockDirections turns a texel's place into a direction and AtlasReader turns a direction back
 * into a place, so their face numbering and axis signs must agree with each other, and the
 * reader's offsets with atlasLayout's.
 */
#include "prefilteredAtlas.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "cubeFaces.h"
#include "halfFloat.h"
#include "parallelFor.h"

namespace velvor::environment {
namespace {

// The generator's constants.
constexpr int lodMin = 4;
// One extra 16-texel level per entry, in rising order: each blur needs a positive difference
// between neighbouring sigmas.
constexpr std::array<double, 6> extraSigmas = {0.125, 0.215, 0.35, 0.446, 0.526, 0.582};
constexpr int maxSamples = 20;
constexpr double standardDeviations = 3.0;
constexpr int minTileSize = 16;

// three.js's equirectUv, with its single-precision constants.
constexpr float reciprocalTwoPi = 0.15915494309189535f;
constexpr float reciprocalPi = 0.3183098861837907f;

struct Vec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 normalized(const Vec3& v) {
  const Direction d = normalize({v.x, v.y, v.z});
  return {d.x, d.y, d.z};
}

// The pole axes: the vertices of a dodecahedron but their opposites, unnormalised.
std::array<Vec3, 10> poleAxes() {
  const double phi = (1.0 + std::sqrt(5.0)) / 2.0;
  const double inversePhi = 1.0 / phi;
  const double axes[10][3] = {{-phi, inversePhi, 0},  {phi, inversePhi, 0},  {-inversePhi, 0, phi},
                              {inversePhi, 0, phi},   {0, phi, -inversePhi}, {0, phi, inversePhi},
                              {-1, 1, -1},            {1, 1, -1},            {-1, 1, 1},
                              {1, 1, 1}};
  std::array<Vec3, 10> out;
  for (int i = 0; i < 10; ++i) {
    out[i] = {static_cast<float>(axes[i][0]), static_cast<float>(axes[i][1]), static_cast<float>(axes[i][2])};
  }
  return out;
}

// The direction a level's face quads carry to the texel (column, row) of
// its block: the face's (u, v), one texel beyond the face at the tile's
// border texels, as the rasteriser interpolates it; not normalised.
class BlockDirections {
 public:
  // size must be above 2. For size 16 the range is -1/14 to 15/14: texel 0 lands at uv = -0.036,
  // signed -1.071, just outside the face, and texel 1 at signed -0.929, inside it.
  explicit BlockDirections(int size) : size_(size) {
    // The quad's texture coordinates run from -1 / (size - 2) to 1 + 1 / (size - 2), stored as floats.
    const double texelSize = 1.0 / (size - 2);
    const double low = static_cast<float>(-texelSize);
    const double high = static_cast<float>(1.0 + texelSize);
    for (int i = 0; i < size; ++i) {
      const double uv = low + (high - low) * ((i + 0.5) / size);
      signedCoordinate_.push_back(2.0f * static_cast<float>(uv) - 1.0f);
    }
  }

  Vec3 operator()(int column, int row) const {
    // For size 16, column 20 and row 18 give face 4, with u from entry 4 and v from entry 2.
    const int face = column / size_ + (row >= size_ ? 3 : 0);
    const float u = signedCoordinate_[column % size_];
    const float v = signedCoordinate_[row % size_];
    switch (face) {
      case 0: return {1.0f, v, u};
      case 1: return {-u, 1.0f, -v};
      case 2: return {-u, v, 1.0f};
      case 3: return {-1.0f, v, -u};
      case 4: return {-u, -1.0f, v};
      default: return {u, v, -1.0f};
    }
  }

 private:
  int size_;
  std::vector<float> signedCoordinate_;
};

class AtlasReader {
 public:
  // mipInt is the base-two logarithm of the face size down to lodMin; below it the size stays 16
  // and filterInt_ counts blocks to the right. With cubeSize 256, mipInt 2 gives filterInt_ 2, an
  // x offset of 96 and levelY_ 960, where atlasLayout puts level 6.
  AtlasReader(const Atlas& atlas, int mipInt)
      : atlas_(atlas),
        width_(static_cast<float>(atlas.layout.width)),
        height_(static_cast<float>(atlas.layout.height)),
        texelWidth_(static_cast<float>(1.0 / atlas.layout.width)),
        texelHeight_(static_cast<float>(1.0 / atlas.layout.height)),
        filterInt_(static_cast<float>(std::max(lodMin - mipInt, 0))),
        faceSize_(static_cast<float>(1 << std::max(mipInt, lodMin))),
        levelY_(4.0f * (static_cast<float>(atlas.layout.cubeSize) - faceSize_)) {}

  // The cube-UV reading rule (bilinearCubeUV) for a direction, at this level.
  Vec3 operator()(const Vec3& d) const {
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    int face;
    // The component with the largest magnitude picks the face, which keeps u and v below within
    // [-1, 1]. On ties y goes before z and z before x.
    if (ax > az) {
      face = ax > ay ? (d.x > 0.0f ? 0 : 3) : (d.y > 0.0f ? 1 : 4);
    } else {
      face = az > ay ? (d.z > 0.0f ? 2 : 5) : (d.y > 0.0f ? 1 : 4);
    }
    float u, v;
    switch (face) {
      case 0: u = d.z / ax, v = d.y / ax; break;
      case 1: u = -d.x / ay, v = -d.z / ay; break;
      case 2: u = -d.x / az, v = d.y / az; break;
      case 3: u = -d.z / ax, v = d.y / ax; break;
      case 4: u = -d.x / ay, v = d.z / ay; break;
      default: u = d.x / az, v = d.y / az; break;
    }
    u = 0.5f * (u + 1.0f);
    v = 0.5f * (v + 1.0f);
    // Keeps reads off the neighbouring tiles: for a 16-texel face x runs from 1 to 15, so
    // bilinear's column pairs run from 0 and 1 to 14 and 15.
    float x = u * (faceSize_ - 2.0f) + 1.0f;
    float y = v * (faceSize_ - 2.0f) + 1.0f;
    float column = static_cast<float>(face);
    if (face > 2) {
      y += faceSize_;
      column -= 3.0f;
    }
    x += column * faceSize_;
    x += filterInt_ * 3.0f * static_cast<float>(minTileSize);
    y += levelY_;
    x *= texelWidth_;
    y *= texelHeight_;
    return bilinear(x, y);
  }

 private:
  // A linear-filtered read at normalised coordinates; the cube-UV rule keeps
  // its 2 x 2 footprint inside one face tile.
  Vec3 bilinear(float s, float t) const {
    const float px = s * width_ - 0.5f;
    const float py = t * height_ - 0.5f;
    const float x0 = std::floor(px);
    const float y0 = std::floor(py);
    const float a = px - x0;
    const float b = py - y0;
    const int column = static_cast<int>(x0);
    const int row = static_cast<int>(y0);
    // Each pointer also serves the texel to its right, at c + 4, so column + 1 and row + 1 must
    // lie inside the atlas.
    const float* c00 = atlas_.texel(column, row);
    const float* c01 = atlas_.texel(column, row + 1);
    Vec3 out;
    float* channels[3] = {&out.x, &out.y, &out.z};
    for (int c = 0; c < 3; ++c) {
      const float lower = c00[c] + a * (c00[c + 4] - c00[c]);
      const float upper = c01[c] + a * (c01[c + 4] - c01[c]);
      *channels[c] = lower + b * (upper - lower);
    }
    return out;
  }

  const Atlas& atlas_;
  float width_;
  float height_;
  float texelWidth_;
  float texelHeight_;
  float filterInt_;
  float faceSize_;
  float levelY_;
};

// Rounding on every write means the next pass reads half-float precision, not the full float sum.
void store(Atlas& atlas, int x, int y, const Vec3& colour) {
  float* t = &atlas.texels[(static_cast<size_t>(y) * atlas.layout.width + x) * 4];
  t[0] = roundedToHalf(colour.x);
  t[1] = roundedToHalf(colour.y);
  t[2] = roundedToHalf(colour.z);
  t[3] = 1.0f;
}

// Level 0: each texel takes the sky's colour in its direction (EquirectangularToCubeUV).
void projectSky(const SkyTexture& sky, Atlas& atlas) {
  const AtlasLevel& level = atlas.layout.levels[0];
  const BlockDirections directions(level.size);
  parallelFor(2 * level.size, [&](int row) {
    for (int column = 0; column < 3 * level.size; ++column) {
      // asin below needs a unit vector, and the clamp keeps a y rounded just past 1 from giving
      // NaN. The direction (1, 0, 0) reads the sky at (0.5, 0.5), and (0, 0, 1) at (0.75, 0.5).
      const Vec3 d = normalized(directions(column, row));
      const float u = static_cast<float>(std::atan2(d.z, d.x)) * reciprocalTwoPi + 0.5f;
      const float v = static_cast<float>(std::asin(std::clamp(d.y, -1.0f, 1.0f))) * reciprocalPi + 0.5f;
      const Rgb colour = sky.sample(u, v);
      store(atlas, level.x + column, level.y + row, {colour[0], colour[1], colour[2]});
    }
  });
}

// One half of a level's blur (SphericalGaussianBlur): from level `lodIn` of
// `in` into level `lodOut` of `out`.
void halfBlur(const Atlas& in, Atlas& out, int lodIn, int lodOut, double sigmaRadians, bool latitudinal,
              const Vec3& poleAxis) {
  // in and out must be different atlases: the second pass reads and writes the same level while
  // rows run in parallel. sigmaRadians must be above 0, as 0 makes the first weight's x 0 / 0.
  const AtlasLayout& layout = in.layout;
  const int pixels = layout.levels[lodIn].size - 1;
  const bool finite = std::isfinite(sigmaRadians);
  // The step follows the input level's size; an infinite sigma spaces 39 taps around the full
  // circle, with equal weights since i / infinity is 0.
  const double radiansPerPixel = finite ? std::numbers::pi / (2 * pixels) : 2 * std::numbers::pi / (2 * maxSamples - 1);
  const double sigmaPixels = sigmaRadians / radiansPerPixel;
  // For level 1 of a 256-texel cube sigma is 1/128: reading level 0, the step is pi / 510,
  // sigmaPixels 1.27 and samples 4; the second pass, reading 128-texel faces, gets 2.
  const int samples = finite ? 1 + static_cast<int>(std::floor(standardDeviations * sigmaPixels)) : maxSamples;
  std::array<double, maxSamples> exactWeights{};
  double sum = 0.0;
  for (int i = 0; i < maxSamples; ++i) {
    const double x = i / sigmaPixels;
    exactWeights[i] = std::exp(-x * x / 2);
    if (i == 0) {
      sum += exactWeights[i];
    } else if (i < samples) {
      // Counted twice because the tap is taken on both sides; after the division the weights of
      // the taps used add up to 1.
      sum += 2 * exactWeights[i];
    }
  }
  // The taps' weights and angles as the shader sees them.
  const int taps = std::min(samples, maxSamples);
  const float dTheta = static_cast<float>(radiansPerPixel);
  std::array<float, maxSamples> weights{}, cosines{}, sines{};
  for (int i = 0; i < taps; ++i) {
    weights[i] = static_cast<float>(exactWeights[i] / sum);
    const float theta = dTheta * static_cast<float>(i);
    cosines[i] = static_cast<float>(std::cos(static_cast<double>(theta)));
    sines[i] = static_cast<float>(std::sin(static_cast<double>(theta)));
  }
  const AtlasReader read(in, layout.lodMax - lodIn);
  const AtlasLevel& level = layout.levels[lodOut];
  const BlockDirections directions(level.size);
  parallelFor(2 * level.size, [&](int row) {
    for (int column = 0; column < 3 * level.size; ++column) {
      const Vec3 d = directions(column, row);
      // Turning about the pole axis moves along a circle of latitude; turning about the
      // perpendicular to the pole and d moves along the meridian.
      Vec3 axis = latitudinal ? poleAxis : cross(poleAxis, d);
      // A d parallel to the pole axis makes the cross product zero; the replacement is
      // perpendicular to d.
      if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) axis = {d.z, 0.0f, -d.x};
      axis = normalized(axis);
      // Rodrigues' rotation of d about the axis by theta.
      const Vec3 across = cross(axis, d);
      // d may keep its length, since the reader divides by the largest component, but the axis
      // must be a unit vector for this split.
      const Vec3 along = axis * dot(axis, d);
      auto tap = [&](float cosTheta, float sinTheta) {
        return read(d * cosTheta + across * sinTheta + along * (1.0f - cosTheta));
      };
      Vec3 colour = tap(cosines[0], sines[0]) * weights[0];
      for (int i = 1; i < taps; ++i) {
        colour = colour + tap(cosines[i], -sines[i]) * weights[i];
        colour = colour + tap(cosines[i], sines[i]) * weights[i];
      }
      store(out, level.x + column, level.y + row, colour);
    }
  });
}

}  // namespace

AtlasLayout atlasLayout(int skyWidth) {
  // Below 64 the cube would be smaller than 16 texels and lodMax would fall under lodMin.
  if (skyWidth < 64 || skyWidth > 32767) {
    throw std::invalid_argument("prefiltered atlas: the sky must be 64 to 32767 texels wide");
  }
  AtlasLayout layout;
  layout.lodMax = static_cast<int>(std::floor(std::log2(skyWidth / 4.0)));
  layout.cubeSize = 1 << layout.lodMax;
  layout.width = 3 * std::max(layout.cubeSize, 7 * minTileSize);
  layout.height = 4 * layout.cubeSize;
  // A 1024-texel sky gives lodMax 8, a 768 x 1024 atlas and 11 levels: 256, 128, 64, 32 and 16
  // texels, then six more of 16.
  const int levels = layout.lodMax - lodMin + 1 + static_cast<int>(extraSigmas.size());
  int lod = layout.lodMax;
  for (int i = 0; i < levels; ++i) {
    AtlasLevel level;
    level.size = 1 << lod;
    const int extra = i - (layout.lodMax - lodMin);
    level.sigma = extra > 0 ? extraSigmas[extra - 1] : i == 0 ? 0.0 : 1.0 / level.size;
    level.x = 3 * level.size * std::max(extra, 0);
    level.y = 4 * (layout.cubeSize - level.size);
    layout.levels.push_back(level);
    if (lod > lodMin) --lod;
  }
  return layout;
}

Atlas prefilteredAtlas(const SkyTexture& sky) {
  Atlas atlas{atlasLayout(sky.width()), {}};
  const AtlasLayout& layout = atlas.layout;
  atlas.texels.assign(static_cast<size_t>(layout.width) * layout.height * 4, 0.0f);
  Atlas pingPong{layout, atlas.texels};
  projectSky(sky, atlas);
  const auto axes = poleAxes();
  const int n = static_cast<int>(layout.levels.size());
  for (int i = 1; i < n; ++i) {
    const double previous = layout.levels[i - 1].sigma;
    const double current = layout.levels[i].sigma;
    // Variances of successive Gaussians add, so only the difference is applied: from 0.0625 to
    // 0.125 this is 0.108.
    const double sigma = std::sqrt(current * current - previous * previous);
    // Walks the axes backwards, so the last level uses axes[0]; with more than 11 levels the index
    // wraps round.
    const Vec3& poleAxis = axes[(n - i - 1) % axes.size()];
    halfBlur(atlas, pingPong, i - 1, i, sigma, true, poleAxis);
    halfBlur(pingPong, atlas, i, i, sigma, false, poleAxis);
  }
  return atlas;
}

std::vector<std::uint8_t> blurredLevelBytes(const Atlas& atlas) {
  std::vector<std::uint8_t> bytes;
  const auto& levels = atlas.layout.levels;
  for (auto level = levels.begin() + 1; level != levels.end(); ++level) {
    for (int row = 0; row < 2 * level->size; ++row) {
      for (int column = 0; column < 3 * level->size; ++column) {
        const float* t = atlas.texel(level->x + column, level->y + row);
        for (int c = 0; c < 4; ++c) {
          // The texels already hold half-float values, so this conversion loses nothing; 1.0 is
          // 0x3C00 and is written as 00 3C.
          const std::uint16_t half = halfFromFloatRounded(t[c]);
          bytes.push_back(static_cast<std::uint8_t>(half & 0xFF));
          bytes.push_back(static_cast<std::uint8_t>(half >> 8));
        }
      }
    }
  }
  return bytes;
}

}  // namespace velvor::environment
