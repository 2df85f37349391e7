/*
 * Computes the light of a clear sky by stepping along view rays through a spherical atmosphere.
 * The constructor checks the parameters, fixes the sun's direction and fills two tables:
 * transmittance towards the sun first, then multiple scattering, which reads the first. After that
 * the object is not modified, and sky queries look both tables up at samples along the ray. The
 * sun's disc is kept apart as a centre radiance and a weight per direction, so a caller can
 * average the weight over a texel without repeating the costly sky integral.
 */
#include "skyModel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace velvor::sky {
namespace {

constexpr double pi = std::numbers::pi;

// Planet and atmosphere, in metres.
constexpr double groundRadius = 6360e3;
constexpr double topRadius = 6420e3;
constexpr double rayleighScaleHeight = 8000.0;
constexpr double mieScaleHeight = 1200.0;
constexpr double ozoneCentre = 25000.0;
constexpr double ozoneHalfWidth = 15000.0;

// Coefficients at sea level per metre, for 680, 550 and 440 nm.
constexpr Rgb rayleighScattering{5.802e-6, 13.558e-6, 33.1e-6};
constexpr double mieScattering = 3.996e-6;
constexpr double mieExtinction = 4.440e-6;
constexpr Rgb ozoneAbsorption{0.650e-6, 1.881e-6, 0.085e-6};
constexpr double mieAsymmetry = 0.8;

// Linear limb-darkening coefficient of the sun in visible light.
constexpr double limbDarkening = 0.6;

// Transmittance table: altitude (square-root spacing) by cosine of the sun's
// zenith angle.
constexpr int tableAltitudes = 128;
constexpr int tableCosines = 1024;
constexpr int depthSteps = 256;
constexpr int viewSteps = 64;
// Multiple-scattering table: altitude by sun cosine, each entry integrated
// over a sphere of directions.
constexpr int scatterAltitudes = 32;
constexpr int scatterCosines = 64;
constexpr int scatterDirections = 64;
constexpr int scatterSteps = 32;

Rgb operator+(const Rgb& a, const Rgb& b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(const Rgb& a, double s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb operator*(const Rgb& a, const Rgb& b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb operator/(const Rgb& a, const Rgb& b) { return {a.r / b.r, a.g / b.g, a.b / b.b}; }
Rgb exp(const Rgb& a) { return {std::exp(a.r), std::exp(a.g), std::exp(a.b)}; }

double dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double radians(double degrees) { return degrees * pi / 180.0; }

double rayleighPhase(double mu) { return 3.0 / (16.0 * pi) * (1.0 + mu * mu); }

// source: Cornette and Shanks 1992.
double miePhase(double mu) {
  // The asymmetry of 0.8 throws light strongly forward: towards the sun (mu = 1) the result is
  // 5.832 / 0.008 = 729 times that at mu = -1.
  const double g = mieAsymmetry;
  const double g2 = g * g;
  return 3.0 / (8.0 * pi) * (1.0 - g2) * (1.0 + mu * mu) /
         ((2.0 + g2) * std::pow(1.0 + g2 - 2.0 * g * mu, 1.5));
}

struct Densities {
  double rayleigh;
  double mie;
  double ozone;
};

Densities densitiesAt(double altitude) {
  // Below sea level (the haze under the horizon) the air keeps its sea-level density.
  const double h = std::max(altitude, 0.0);
  // Air and aerosols thin out exponentially, while ozone forms a tent: 1 at 25 km, 0.5 at 17.5 km
  // and 0 from 10 km down and from 40 km up.
  return {std::exp(-h / rayleighScaleHeight), std::exp(-h / mieScaleHeight),
          std::max(0.0, 1.0 - std::abs(h - ozoneCentre) / ozoneHalfWidth)};
}

// Distance along a ray from radius r with zenith cosine mu to the sphere of
// the given radius (the far intersection), or -1 if the ray misses it.
double distanceToSphere(double r, double mu, double radius, bool nearest) {
  const double discriminant = r * r * (mu * mu - 1.0) + radius * radius;
  if (discriminant < 0.0) {
    return -1.0;
  }
  const double root = std::sqrt(discriminant);
  // Both roots are negative when the sphere lies behind a ray that starts outside it, so callers
  // looking for the ground test for a value above 0, not just for -1.
  return nearest ? -r * mu - root : -r * mu + root;
}

}  // namespace

SunsetSky::SunsetSky(const SkyParameters& parameters) : parameters_(parameters) {
  const double elevation = radians(parameters.sunElevationDegrees);
  // Written as a negated range so that NaN is refused too.
  if (!(elevation > 0.0 && elevation < pi / 2.0)) {
    throw std::invalid_argument("the sun must stand above the horizon");
  }
  if (!(parameters.observerAltitude >= 0.0 && parameters.observerAltitude < 10000.0) ||
      !(parameters.hazeDepth > 0.0) || !(parameters.aerosolFactor >= 0.0)) {
    throw std::invalid_argument("sky parameters out of range");
  }
  const double azimuth = radians(parameters.sunAzimuthDegrees);
  sunDirection_ = {std::cos(elevation) * std::cos(azimuth), std::sin(elevation),
                   -std::cos(elevation) * std::sin(azimuth)};

  // This table must be filled before the next one and before the disc's colour, since both read it
  // through sunTransmittance().
  transmittanceTable_.resize(static_cast<size_t>(tableAltitudes) * tableCosines);
  for (int i = 0; i < tableAltitudes; ++i) {
    const double s = static_cast<double>(i) / (tableAltitudes - 1);
    // Squaring s packs the entries near the ground, where density changes fastest: the first gap
    // is about 3.7 m, the last about 941 m. lookUp() undoes this with a square root, so the two
    // must change together.
    const double r = groundRadius + s * s * (topRadius - groundRadius);
    for (int j = 0; j < tableCosines; ++j) {
      const double mu = -1.0 + 2.0 * j / (tableCosines - 1);
      transmittanceTable_[static_cast<size_t>(i) * tableCosines + j] =
          exp(opticalDepthToSpace(r, mu) * -1.0);
    }
  }

  multipleScatteringTable_.resize(static_cast<size_t>(scatterAltitudes) * scatterCosines);
  for (int i = 0; i < scatterAltitudes; ++i) {
    const double s = static_cast<double>(i) / (scatterAltitudes - 1);
    const double r = groundRadius + s * s * (topRadius - groundRadius);
    for (int j = 0; j < scatterCosines; ++j) {
      const double mu = -1.0 + 2.0 * j / (scatterCosines - 1);
      multipleScatteringTable_[static_cast<size_t>(i) * scatterCosines + j] =
          computeMultipleScattering(r, mu);
    }
  }

  // The disc's colour is sunlight through the air towards the sun; its
  // brightness is pinned to the peak.
  const Rgb colour = sunTransmittance(groundRadius + parameters.observerAltitude,
                                      sunDirection_.y);
  // Dividing by the largest channel keeps the hue and puts that channel exactly at the peak: (0.5,
  // 0.25, 0.05) with a peak of 50000 gives (50000, 25000, 5000).
  const double largest = std::max({colour.r, colour.g, colour.b});
  sunRadiance_ = colour * (parameters.sunDiscPeak / largest);
}

Rgb SunsetSky::opticalDepthToSpace(double r, double mu) const {
  // The huge depth makes exp() return 0, so no sunlight reaches such points.
  if (distanceToSphere(r, mu, groundRadius, true) > 0.0) {
    return {1e9, 1e9, 1e9};  // the planet blocks the sun
  }
  const double length = distanceToSphere(r, mu, topRadius, false);
  const double step = length / depthSteps;
  double rayleigh = 0.0;
  double mie = 0.0;
  double ozone = 0.0;
  for (int i = 0; i < depthSteps; ++i) {
    const double t = (i + 0.5) * step;
    // Law of cosines for the distance from the planet's centre after t metres. Sampling in the
    // middle of a step is more accurate than at its ends.
    const double radius = std::sqrt(r * r + t * t + 2.0 * r * mu * t);
    const Densities density = densitiesAt(radius - groundRadius);
    rayleigh += density.rayleigh * step;
    mie += density.mie * step;
    ozone += density.ozone * step;
  }
  // Aerosols dim the three channels equally, and only their share is scaled by aerosolFactor.
  return rayleighScattering * rayleigh + ozoneAbsorption * ozone +
         Rgb{1, 1, 1} * (mieExtinction * parameters_.aerosolFactor * mie);
}

namespace {

// Bilinear lookup in a table of altitudes (square-root spacing) by cosines
// in [-1, 1].
Rgb lookUp(const std::vector<Rgb>& table, int altitudes, int cosines, double r, double mu) {
  // Radii outside the atmosphere's shell use the nearest edge row. This happens for haze samples
  // below sea level.
  const double s = std::sqrt(std::clamp((r - groundRadius) / (topRadius - groundRadius), 0.0, 1.0));
  const double fi = s * (altitudes - 1);
  const double fj = (std::clamp(mu, -1.0, 1.0) + 1.0) / 2.0 * (cosines - 1);
  // Stopping at the last but one row keeps i + 1 inside the table. At the very top of 128 rows, i
  // is 126 and wi is 1, which selects row 127.
  const int i = std::min(static_cast<int>(fi), altitudes - 2);
  const int j = std::min(static_cast<int>(fj), cosines - 2);
  const double wi = fi - i;
  const double wj = fj - j;
  auto at = [&](int a, int c) { return table[static_cast<size_t>(a) * cosines + c]; };
  return (at(i, j) * (1.0 - wj) + at(i, j + 1) * wj) * (1.0 - wi) +
         (at(i + 1, j) * (1.0 - wj) + at(i + 1, j + 1) * wj) * wi;
}

}  // namespace

Rgb SunsetSky::sunTransmittance(double r, double mu) const {
  return lookUp(transmittanceTable_, tableAltitudes, tableCosines, r, mu);
}

Rgb SunsetSky::multipleScattering(double r, double mu) const {
  return lookUp(multipleScatteringTable_, scatterAltitudes, scatterCosines, r, mu);
}

// Runs while the constructor fills the second table, and needs the finished transmittance table
// for the sunlight at its samples.
Rgb SunsetSky::computeMultipleScattering(double r, double mu) const {
  const Vec3 origin{0.0, r, 0.0};
  // The air is symmetric about the vertical, so the sun can be placed in the x-y plane and mu
  // alone describes it.
  const Vec3 sun{std::sqrt(std::max(0.0, 1.0 - mu * mu)), mu, 0.0};
  const double isotropic = 1.0 / (4.0 * pi);
  const double mieScatter = mieScattering * parameters_.aerosolFactor;
  const double mieOut = mieExtinction * parameters_.aerosolFactor;

  // Second-order light and the fraction that the air around scatters once
  // more, averaged over a Fibonacci sphere of directions.
  Rgb secondOrder;
  Rgb transfer;
  for (int k = 0; k < scatterDirections; ++k) {
    // Equal steps in z cut the sphere into bands of equal area, so the directions can be averaged
    // without weights. With 64 directions z runs from 0.984 down to -0.984.
    const double z = 1.0 - (2.0 * k + 1.0) / scatterDirections;
    const double ring = std::sqrt(1.0 - z * z);
    const double angle = k * pi * (3.0 - std::sqrt(5.0));
    const Vec3 d{ring * std::cos(angle), z, ring * std::sin(angle)};
    const double toGround = distanceToSphere(r, d.y, groundRadius, true);
    // A ray that meets the ground stops there. The ground itself adds no reflected light.
    const double length = toGround > 0.0 ? toGround : distanceToSphere(r, d.y, topRadius, false);
    const double step = length / scatterSteps;
    Rgb depth;
    for (int i = 0; i < scatterSteps; ++i) {
      const double t = (i + 0.5) * step;
      const Vec3 p{origin.x + t * d.x, origin.y + t * d.y, origin.z + t * d.z};
      const double radius = std::sqrt(dot(p, p));
      const Densities density = densitiesAt(radius - groundRadius);
      const Rgb scattering = rayleighScattering * density.rayleigh + Rgb{1, 1, 1} * (mieScatter * density.mie);
      const Rgb extinction = rayleighScattering * density.rayleigh + ozoneAbsorption * density.ozone +
                             Rgb{1, 1, 1} * (mieOut * density.mie);
      // Light from the middle of the step crosses the earlier steps and half of this one, so depth
      // must be advanced after this line.
      const Rgb through = exp((depth + extinction * (0.5 * step)) * -1.0);
      depth = depth + extinction * step;
      const Rgb sunlight = sunTransmittance(radius, dot(p, sun) / radius);
      // secondOrder weights the scattering by sunlight and a uniform phase function. transfer
      // repeats the sum without them, as if light of unit radiance came from all sides.
      secondOrder = secondOrder + through * scattering * sunlight * (isotropic * step);
      transfer = transfer + through * scattering * step;
    }
  }
  secondOrder = secondOrder * (1.0 / scatterDirections);
  // With a transfer of 0.2, the series below multiplies secondOrder by 1 / 0.8 = 1.25. The sum
  // holds for values below 1.
  transfer = transfer * (1.0 / scatterDirections);
  // Geometric series of all further orders: 1 / (1 - f).
  return secondOrder / (Rgb{1, 1, 1} + transfer * -1.0);
}

Rgb SunsetSky::skyRadiance(const Vec3& d) const {
  const double r0 = groundRadius + parameters_.observerAltitude;
  const Vec3 origin{0.0, r0, 0.0};
  double length = distanceToSphere(r0, d.y, topRadius, false);
  // With a haze depth of 400 m, a ray with d.y = -0.1 ends after at most 4000 m and one straight
  // down after 400 m. Just below the horizon the quotient is huge and the atmosphere's edge is the
  // limit.
  if (d.y < 0.0) {
    // Pure sky: no ground, only a haze that ends on a plane under the observer.
    length = std::min(length, parameters_.hazeDepth / -d.y);
  }

  const double cosSun = dot(d, sunDirection_);
  // Sunlight is taken as parallel, so the angle to the sun is the same along the whole ray and the
  // phase functions are evaluated once.
  const Rgb rayleighIn = rayleighScattering * rayleighPhase(cosSun);
  const double mieIn = mieScattering * parameters_.aerosolFactor * miePhase(cosSun);
  const double mieOut = mieExtinction * parameters_.aerosolFactor;
  const double mieScatter = mieScattering * parameters_.aerosolFactor;

  // Samples crowd near the observer, where the air is densest.
  Rgb sum;
  Rgb depth;
  double previous = 0.0;
  for (int i = 1; i <= viewSteps; ++i) {
    const double f = static_cast<double>(i) / viewSteps;
    // The squares make the first of the 64 steps 1/4096 of the length and the last 127/4096.
    const double next = length * f * f;
    const double step = next - previous;
    const double t = 0.5 * (previous + next);
    previous = next;

    const Vec3 p{origin.x + t * d.x, origin.y + t * d.y, origin.z + t * d.z};
    const double radius = std::sqrt(dot(p, p));
    const Densities density = densitiesAt(radius - groundRadius);
    const Rgb extinction = rayleighScattering * density.rayleigh +
                           ozoneAbsorption * density.ozone +
                           Rgb{1, 1, 1} * (mieOut * density.mie);
    // Optical depth to the middle of this step.
    const Rgb toSample = depth + extinction * (0.5 * step);
    depth = depth + extinction * step;

    // Dividing by radius gives the cosine against the zenith at the sample, which tilts away from
    // the observer's as the ray follows the curved Earth.
    const Rgb sunlight = sunTransmittance(radius, dot(p, sunDirection_) / radius);
    const Rgb singleScattering =
        sunlight * (rayleighIn * density.rayleigh + Rgb{1, 1, 1} * (mieIn * density.mie));
    // The table assumes light scattered evenly in all directions, so the plain scattering
    // coefficients are used here, without phase functions.
    const Rgb higherOrders =
        multipleScattering(radius, dot(p, sunDirection_) / radius) *
        (rayleighScattering * density.rayleigh + Rgb{1, 1, 1} * (mieScatter * density.mie));
    sum = sum + exp(toSample * -1.0) * (singleScattering + higherOrders) * step;
  }
  return sum * parameters_.radianceScale;
}

double SunsetSky::sunDiscWeight(const Vec3& d) const {
  const double cosAngle = dot(d, sunDirection_);
  // The part of the disc below the horizon is cut off, and directions outside the disc return
  // before the acos.
  if (cosAngle <= std::cos(sunAngularRadius) || d.y < 0.0) {
    return 0.0;
  }
  // Rounding can lift the dot product of two unit vectors slightly above 1, where acos would give
  // NaN.
  const double angle = std::acos(std::min(cosAngle, 1.0));
  const double r = angle / sunAngularRadius;
  const double mu = std::sqrt(std::max(1.0 - r * r, 0.0));
  // The weight falls from 1 at the centre to 0.88 at 0.6 of the radius and 0.4 at the rim.
  return 1.0 - limbDarkening * (1.0 - mu);
}

// Evaluates a single direction, so the disc's edge is hard here. renderPanorama() adds the two
// parts itself to smooth it.
Rgb SunsetSky::radiance(const Vec3& d) const {
  return skyRadiance(d) + sunRadiance_ * sunDiscWeight(d);
}

}  // namespace velvor::sky
