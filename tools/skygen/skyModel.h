#pragma once

// Clear sky at sunset from a physically based atmosphere: single scattering
// by air molecules (Rayleigh) and aerosols (Mie), absorption by ozone, on a
// spherical Earth (Nishita et al. 1993; coefficients after Bruneton 2017),
// with higher orders of scattering approximated as in Hillaire 2020 ("A
// Scalable and Production Ready Sky and Atmosphere Rendering Technique").
// Radiance is linear, per primary of linear sRGB.

#include <vector>

namespace velvor::sky {

struct Vec3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct Rgb {
  double r = 0.0;
  double g = 0.0;
  double b = 0.0;
};

struct SkyParameters {
  // Sun position: elevation above the horizon and azimuth from +x towards -z.
  double sunElevationDegrees = 3.0;
  double sunAzimuthDegrees = 12.0;
  // Aerosol amount relative to a clear standard atmosphere.
  double aerosolFactor = 2.0;
  // Observer's height above sea level, in metres.
  double observerAltitude = 100.0;
  // Below the horizon the view ray ends on a plane this far below the
  // observer, so the haze thins out towards the nadir.
  double hazeDepth = 400.0;
  // Linear radiance of sunlight scattered with unit irradiance.
  double radianceScale = 150.0;
  // Peak radiance of the sun's disc; the page holds the sky in 16-bit floats
  // (largest finite value 65504), so the disc stays below that.
  double sunDiscPeak = 50000.0;
};

class SunsetSky {
 public:
  explicit SunsetSky(const SkyParameters& parameters);

  // Linear radiance seen along the unit direction d, sun disc included.
  Rgb radiance(const Vec3& d) const;
  // Radiance of the atmosphere alone (no sun disc).
  Rgb skyRadiance(const Vec3& d) const;
  // Radiance of the sun disc's centre.
  Rgb sunDiscRadiance() const { return sunRadiance_; }
  // Fraction of the sun disc's centre radiance seen along d (0 off the disc).
  double sunDiscWeight(const Vec3& d) const;

  const Vec3& sunDirection() const { return sunDirection_; }
  static constexpr double sunAngularRadius = 0.004654;  // 0.2667 degrees

 private:
  // Transmittance towards the sun from a point at radius r whose local
  // zenith makes cosine mu with the sun direction.
  Rgb sunTransmittance(double r, double mu) const;
  Rgb opticalDepthToSpace(double r, double mu) const;
  // Isotropic radiance scattered at radius r by light of every order above
  // the first, for the sun at zenith cosine mu (per unit scattering coefficient).
  Rgb multipleScattering(double r, double mu) const;
  Rgb computeMultipleScattering(double r, double mu) const;

  SkyParameters parameters_;
  Vec3 sunDirection_;
  Rgb sunRadiance_;
  std::vector<Rgb> transmittanceTable_;
  std::vector<Rgb> multipleScatteringTable_;
};

}  // namespace velvor::sky
