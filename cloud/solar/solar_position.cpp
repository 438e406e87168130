#include "cloud/solar/solar_position.hpp"

#include <cmath>
#include <numbers>

#include "cloud/solar/spa_tables.hpp"

namespace tessaray::cloud::solar {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

double wrap360(double x) {
  x = std::fmod(x, 360.0);
  return x < 0 ? x + 360.0 : x;
}

// Σ_i Σ_k A·cos(B + C·JME) · JME^i / 1e8, the series of the Earth's heliocentric coordinates.
template <std::size_t N>
double series(const std::array<std::span<const spa::Term>, N>& table, double jme) {
  double total = 0, power = 1;
  for (const auto& row : table) {
    double sum = 0;
    for (const auto& t : row) sum += t.a * std::cos(t.b + t.c * jme);
    total += sum * power;
    power *= jme;
  }
  return total / 1e8;
}

}  // namespace

SunPosition sun_position(double unix_seconds, const Observer& o) {
  // Julian day, ephemeris day, century and millennium (section 3.1).
  const double jd = unix_seconds / 86400.0 + 2440587.5;
  const double jde = jd + o.delta_t_s / 86400.0;
  const double jc = (jd - 2451545.0) / 36525.0;
  const double jce = (jde - 2451545.0) / 36525.0;
  const double jme = jce / 10.0;

  // Heliocentric longitude, latitude and radius (3.2), then geocentric (3.3).
  const double l = wrap360(series(spa::longitude, jme) / deg);
  const double b = series(spa::latitude, jme) / deg;
  const double r = series(spa::radius, jme);
  const double theta = wrap360(l + 180.0);
  const double beta = -b;

  // Nutation in longitude and obliquity (3.4).
  const double x[5] = {297.85036 + 445267.111480 * jce - 0.0019142 * jce * jce + jce * jce * jce / 189474.0,
                       357.52772 + 35999.050340 * jce - 0.0001603 * jce * jce - jce * jce * jce / 300000.0,
                       134.96298 + 477198.867398 * jce + 0.0086972 * jce * jce + jce * jce * jce / 56250.0,
                       93.27191 + 483202.017538 * jce - 0.0036825 * jce * jce + jce * jce * jce / 327270.0,
                       125.04452 - 1934.136261 * jce + 0.0020708 * jce * jce + jce * jce * jce / 450000.0};
  double dpsi = 0, deps = 0;
  for (const auto& t : spa::nutation) {
    double arg = 0;
    for (int j = 0; j < 5; ++j) arg += x[j] * t.y[j];
    arg *= deg;
    dpsi += (t.a + t.b * jce) * std::sin(arg);
    deps += (t.c + t.d * jce) * std::cos(arg);
  }
  dpsi /= 36000000.0;
  deps /= 36000000.0;

  // True obliquity of the ecliptic (3.5).
  const double u = jme / 10.0;
  const double eps0 =
      84381.448 +
      u * (-4680.93 +
           u * (-1.55 +
                u * (1999.25 +
                     u * (-51.38 +
                          u * (-249.67 + u * (-39.05 + u * (7.12 + u * (27.87 + u * (5.79 + u * 2.45)))))))));
  const double eps = eps0 / 3600.0 + deps;

  // Aberration, apparent sun longitude, sidereal time (3.6 to 3.8).
  const double dtau = -20.4898 / (3600.0 * r);
  const double lambda = theta + dpsi + dtau;
  const double nu0 = wrap360(280.46061837 + 360.98564736629 * (jd - 2451545.0) + 0.000387933 * jc * jc -
                             jc * jc * jc / 38710000.0);
  const double nu = nu0 + dpsi * std::cos(eps * deg);

  // Geocentric right ascension and declination (3.9, 3.10), local hour angle (3.11).
  const double lr = lambda * deg, er = eps * deg, br = beta * deg;
  const double alpha =
      wrap360(std::atan2(std::sin(lr) * std::cos(er) - std::tan(br) * std::sin(er), std::cos(lr)) / deg);
  const double delta =
      std::asin(std::sin(br) * std::cos(er) + std::cos(br) * std::sin(er) * std::sin(lr)) / deg;
  const double h = wrap360(nu + o.longitude_deg - alpha);

  // Topocentric right ascension, declination and hour angle (3.12).
  const double xi = 8.794 / (3600.0 * r) * deg;
  const double phi = o.latitude_deg * deg;
  const double uu = std::atan(0.99664719 * std::tan(phi));
  const double xx = std::cos(uu) + o.elevation_m / 6378140.0 * std::cos(phi);
  const double yy = 0.99664719 * std::sin(uu) + o.elevation_m / 6378140.0 * std::sin(phi);
  const double hr = h * deg, dr = delta * deg;
  const double dalpha =
      std::atan2(-xx * std::sin(xi) * std::sin(hr), std::cos(dr) - xx * std::sin(xi) * std::cos(hr));
  const double delta_p = std::atan2((std::sin(dr) - yy * std::sin(xi)) * std::cos(dalpha),
                                    std::cos(dr) - xx * std::sin(xi) * std::cos(hr));
  const double h_p = hr - dalpha;

  // Topocentric elevation with refraction, zenith and azimuth (3.13 to 3.15).
  const double e0 =
      std::asin(std::sin(phi) * std::sin(delta_p) + std::cos(phi) * std::cos(delta_p) * std::cos(h_p)) / deg;
  double de = 0;
  constexpr double sun_radius = 0.26667, refraction_at_horizon = 0.5667;
  if (e0 >= -(sun_radius + refraction_at_horizon))
    de = (o.pressure_mbar / 1010.0) * (283.0 / (273.0 + o.temperature_c)) * 1.02 /
         (60.0 * std::tan((e0 + 10.3 / (e0 + 5.11)) * deg));
  const double e = e0 + de;
  const double gamma =
      std::atan2(std::sin(h_p), std::cos(h_p) * std::sin(phi) - std::tan(delta_p) * std::cos(phi)) / deg;
  return {90.0 - e, wrap360(gamma + 180.0), e, r, delta_p / deg};
}

}  // namespace tessaray::cloud::solar
