/*
 * Computes the table by averaging over a fixed set of sample directions. brdfTable gives each row
 * to parallelFor; a row has one roughness, so it builds the half vectors once and integrate reuses
 * them for every column. integrateBrdf takes the same path for a single point. The rows share only
 * the output vector and write to separate parts of it, so they need no lock.
 */
#include "brdfTable.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "cubeFaces.h"
#include "parallelFor.h"
#include "unorm8.h"

namespace velvor::environment {
namespace {

constexpr float pi = 3.14159265359f;
constexpr std::uint32_t sampleCount = 1024;

float dot(const Direction& a, const Direction& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

Direction cross(const Direction& a, const Direction& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Direction scaled(const Direction& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
Direction plus(const Direction& a, const Direction& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

// xiX picks the angle around n and xiY the tilt away from it, by the inverse of the GGX
// distribution. At roughness 1 and xiY 0.5, cosTheta is sqrt(0.5) and the tilt 45 degrees; xiY 0
// gives n itself. xiY must stay below 1 to keep cosTheta above 0, as integrate divides by it.
Direction importanceSampleGgx(float xiX, float xiY, const Direction& n, float roughness) {
  const float a = roughness * roughness;
  const float phi = 2.0f * pi * xiX;
  const float cosTheta = std::sqrt((1.0f - xiY) / (1.0f + (a * a - 1.0f) * xiY));
  const float sinTheta = std::sqrt(1.0f - cosTheta * cosTheta);
  const Direction h{std::cos(phi) * sinTheta, std::sin(phi) * sinTheta, cosTheta};
  // An axis parallel to n would make the cross product zero and normalize divide by 0. The n used
  // here is the z axis, so x is taken.
  const Direction up = std::fabs(n.z) < 0.999f ? Direction{0.0f, 0.0f, 1.0f} : Direction{1.0f, 0.0f, 0.0f};
  const Direction tangent = normalize(cross(up, n));
  const Direction bitangent = cross(n, tangent);
  return normalize(plus(plus(scaled(tangent, h.x), scaled(bitangent, h.y)), scaled(n, h.z)));
}

float geometrySchlickGgx(float NdotV, float roughness) {
  // The form of k for image-based lighting; for direct light (roughness + 1)^2 / 8 is usual.
  const float k = roughness * roughness / 2.0f;
  return NdotV / (NdotV * (1.0f - k) + k);
}

// The half vectors of the 1024 samples for one roughness: they depend on
// nothing else, so a row of the table shares them.
using HalfVectors = std::array<Direction, sampleCount>;

HalfVectors halfVectors(float roughness) {
  const Direction n{0.0f, 0.0f, 1.0f};
  HalfVectors h;
  for (std::uint32_t i = 0; i < sampleCount; ++i) {
    const float xiX = static_cast<float>(i) / static_cast<float>(sampleCount);
    // The second coordinate jumps about while the first climbs evenly: i = 1, 2, 3 give 0.5, 0.25,
    // 0.75. Its largest value for 1024 samples is 1023/1024.
    h[i] = importanceSampleGgx(xiX, radicalInverse(i), n, roughness);
  }
  return h;
}

std::array<float, 2> integrate(float NdotV, float roughness, const HalfVectors& halfVectors) {
  // A unit vector at the wanted angle to n. NdotV must lie above 0, because it is a divisor below,
  // and not above 1, where the root would be of a negative number.
  const Direction v{std::sqrt(1.0f - NdotV * NdotV), 0.0f, NdotV};
  const Direction n{0.0f, 0.0f, 1.0f};
  float a = 0.0f;
  float b = 0.0f;
  for (const Direction& h : halfVectors) {
    // The view direction mirrored at h: 2 (v.h) h - v.
    const Direction l = normalize(plus(scaled(h, 2.0f * dot(v, h)), scaled(v, -1.0f)));
    const float NdotL = std::max(l.z, 0.0f);
    const float NdotH = std::max(h.z, 0.0f);
    const float VdotH = std::max(dot(v, h), 0.0f);
    // Light from below the surface adds nothing, but its sample still counts in the final
    // division.
    if (NdotL > 0.0f) {
      const float g = geometrySchlickGgx(std::max(dot(n, v), 0.0f), roughness) *
                      geometrySchlickGgx(std::max(dot(n, l), 0.0f), roughness);
      // The weight left after dividing by the sampling density: the GGX term cancels out and is
      // not computed.
      const float gVis = g * VdotH / (NdotH * NdotV);
      // Schlick's Fresnel term is F0 (1 - fc) + fc, so `a` gathers what multiplies F0 and `b` what
      // is added to it.
      const float fc = std::pow(1.0f - VdotH, 5.0f);
      a += (1.0f - fc) * gVis;
      b += fc * gVis;
    }
  }
  return {a / static_cast<float>(sampleCount), b / static_cast<float>(sampleCount)};
}

}  // namespace

float radicalInverse(std::uint32_t bits) {
  // Reverses the bits by swapping halves, then single bits, pairs, nibbles and bytes. For 1 the
  // steps give 0x00010000, 0x00020000, 0x00080000, 0x00800000 and 0x80000000, which is 0.5 after
  // scaling.
  bits = (bits << 16u) | (bits >> 16u);
  bits = ((bits & 0x55555555u) << 1u) | ((bits & 0xAAAAAAAAu) >> 1u);
  bits = ((bits & 0x33333333u) << 2u) | ((bits & 0xCCCCCCCCu) >> 2u);
  bits = ((bits & 0x0F0F0F0Fu) << 4u) | ((bits & 0xF0F0F0F0u) >> 4u);
  bits = ((bits & 0x00FF00FFu) << 8u) | ((bits & 0xFF00FF00u) >> 8u);
  return static_cast<float>(bits) * 2.3283064365386963e-10f;
}

std::array<float, 2> integrateBrdf(float NdotV, float roughness) {
  return integrate(NdotV, roughness, halfVectors(roughness));
}

std::vector<std::uint8_t> brdfTable(int size) {
  if (size < 1 || size > 4096) {
    throw std::invalid_argument("BRDF table: size must lie in [1, 4096]");
  }
  std::vector<std::uint8_t> table(static_cast<size_t>(size) * size * 2);
  parallelFor(size, [&](int row) {
    // The half keeps roughness and NdotV off 0 and 1: with size 512 they run from about 0.001 to
    // 0.999.
    const float roughness = (static_cast<float>(row) + 0.5f) / static_cast<float>(size);
    const HalfVectors h = halfVectors(roughness);
    for (int column = 0; column < size; ++column) {
      const float NdotV = (static_cast<float>(column) + 0.5f) / static_cast<float>(size);
      const auto [scale, bias] = integrate(NdotV, roughness, h);
      std::uint8_t* out = &table[(static_cast<size_t>(row) * size + column) * 2];
      out[0] = unorm8(scale);
      out[1] = unorm8(bias);
    }
  });
  return table;
}

}  // namespace velvor::environment
