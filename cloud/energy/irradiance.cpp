/*
 * Splits global horizontal irradiance into beam and diffuse, then projects it onto a tilted plane
 * and its rear. The functions keep no state and take angles in degrees and irradiance in W/m². The
 * usual path is extraterrestrial_normal into erbs, then cos_incidence and perez_sky_diffuse, which
 * gets its two coefficients from perez_brightening, which in turn needs air_mass. Guards for a low
 * sun or zero diffuse light sit inside the functions, so callers can pass such hours directly.
 */
#include "cloud/energy/irradiance.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

// Upper bounds of the sky-clearness bins and F11, F12, F13, F21, F22, F23 of each bin.
constexpr double clearness_bins[7] = {1.065, 1.230, 1.500, 1.950, 2.800, 4.500, 6.200};
constexpr double perez_f[8][6] = {{-0.0083117, 0.5877285, -0.0620636, -0.0596012, 0.0721249, -0.0220216},
                                  {0.1299457, 0.6825954, -0.1513752, -0.0189325, 0.0659650, -0.0288748},
                                  {0.3296958, 0.4868735, -0.2210958, 0.0554140, -0.0639588, -0.0260542},
                                  {0.5682053, 0.1874525, -0.2951290, 0.1088631, -0.1519229, -0.0139754},
                                  {0.8730280, -0.3920403, -0.3616149, 0.2255647, -0.4620442, 0.0012448},
                                  {1.1326077, -1.2367284, -0.4118494, 0.2877813, -0.8230357, 0.0558651},
                                  {1.0601591, -1.5999137, -0.3589221, 0.2642124, -1.1272340, 0.1310694},
                                  {0.6777470, -0.3272588, -0.2504286, 0.1561313, -1.3765031, 0.2506212}};

}  // namespace

double extraterrestrial_normal(double r) { return 1367.0 / (r * r); }

double air_mass(double zenith_deg) {
  // The cap keeps the base of the power positive: above 96.08° it would turn negative and std::pow
  // would return NaN. At 90° the air mass is about 38.
  const double z = std::min(zenith_deg, 90.0);
  return 1.0 / (std::cos(z * deg) + 0.50572 * std::pow(96.07995 - z, -1.6364));
}

BeamDiffuse erbs(double ghi, double zenith_deg, double i0) {
  if (ghi <= 0) return {0, 0};
  const double cz = std::cos(zenith_deg * deg);
  // Close to the horizon cz is tiny, and dividing by it below would inflate the beam without
  // bound.
  if (zenith_deg >= 87.0 || cz <= 0) return {0, ghi};
  // Example: ghi 500, zenith 60° and i0 1367 give kt = 500 / 683.5 = 0.73 and df ≈ 0.20, so dhi ≈
  // 101 and dni ≈ 799.
  const double kt = std::clamp(ghi / (i0 * cz), 0.0, 1.0);
  double df;
  if (kt <= 0.22)
    df = 1.0 - 0.09 * kt;
  else if (kt <= 0.80)
    df = 0.9511 - 0.1604 * kt + 4.388 * kt * kt - 16.638 * kt * kt * kt + 12.336 * kt * kt * kt * kt;
  else
    df = 0.165;
  const double dhi = df * ghi;
  return {(ghi - dhi) / cz, dhi};
}

// Negative when the sun is behind the plane; perez_sky_diffuse cuts that to zero itself.
double cos_incidence(const Plane& p, double zenith_deg, double azimuth_deg) {
  const double z = zenith_deg * deg, t = p.tilt_deg * deg;
  return std::cos(z) * std::cos(t) +
         std::sin(z) * std::sin(t) * std::cos((azimuth_deg - p.azimuth_deg) * deg);
}

PerezBrightening perez_brightening(double zenith_deg, double dni, double dhi, double i0) {
  // Must come first, since epsilon divides by dhi.
  if (dhi <= 0) return {0, 0};
  const double z = std::min(zenith_deg, 90.0) * deg;
  constexpr double kappa = 1.041;  // for zenith in radians
  const double z3 = kappa * z * z * z;
  // Without beam this is exactly 1, which lands in the first bin.
  const double epsilon = ((dhi + dni) / dhi + z3) / (1.0 + z3);
  const double delta = dhi * air_mass(zenith_deg) / i0;
  // A value equal to a bound belongs to the next bin, and from 6.2 up the loop ends at 7, the last
  // row of perez_f. Example: zenith 40°, dni 800 and dhi 100 give epsilon ≈ 6.9, so bin 7.
  int bin = 0;
  while (bin < 7 && epsilon >= clearness_bins[bin]) ++bin;
  const auto& f = perez_f[bin];
  // Only the circumsolar part is floored at zero; the horizon part may be negative and darken the
  // plane.
  return {std::max(0.0, f[0] + f[1] * delta + z * f[2]), f[3] + f[4] * delta + z * f[5]};
}

double perez_sky_diffuse(const Plane& p, double cos_aoi, double zenith_deg, double dni, double dhi,
                         double i0) {
  if (dhi <= 0) return 0;
  const auto [f1, f2] = perez_brightening(zenith_deg, dni, dhi, i0);
  const double t = p.tilt_deg * deg;
  const double a = std::max(0.0, cos_aoi);
  // The floor of cos 85° ≈ 0.087 limits a / b to about 11.5 at a low sun. On a flat plane a equals
  // b up to 85°, so the result there is dhi itself.
  const double b = std::max(std::cos(85.0 * deg), std::cos(std::min(zenith_deg, 90.0) * deg));
  return std::max(0.0, dhi * ((1.0 - f1) * (1.0 + std::cos(t)) / 2.0 + f1 * a / b + f2 * std::sin(t)));
}

double ground_reflected(double tilt_deg, double ghi, double albedo) {
  return albedo * std::max(0.0, ghi) * (1.0 - std::cos(tilt_deg * deg)) / 2.0;
}

double rear_irradiance(double tilt_deg, double ghi, double dhi, double albedo, double gcr) {
  const double ct = std::cos(tilt_deg * deg);
  return albedo * std::max(0.0, ghi) * (1.0 + ct) / 2.0 * std::clamp(1.0 - gcr, 0.0, 1.0) +
         std::max(0.0, dhi) * (1.0 - ct) / 2.0;
}

}  // namespace tessaray::cloud::energy
