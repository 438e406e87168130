/*
 * Computes the light on the front and rear of a collector in rows for one hour. make_sky prepares
 * the sky's parts; row_light lights the ground strip by strip, weights the strips by each side's
 * view, and passes the sums to side, which adds up direct, diffuse and reflected light. Both sides
 * share that code, the rear with its geometry turned over.
 */
#include "cloud/energy/row_light.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

constexpr double deg = std::numbers::pi / 180.0;

// `ground_seen`: the ground's irradiance weighted by this side's view of each strip, W/m².
SideLight side(const Sky& s, double tilt_deg, double cos_aoi, double tan_phi, double ground_seen,
               const RowTable& table, const IncidenceModifier& iam, bool electrical) {
  const auto at = table.at(tilt_deg);
  const auto& r = table.rows();
  const double ct = std::cos(tilt_deg * deg), st = std::sin(tilt_deg * deg);
  // With the sun behind the plane this is zero, which removes both the beam and the circumsolar
  // part.
  const double a = std::max(0.0, cos_aoi);
  const double beam = s.dni * a, circumsolar = s.circumsolar_normal * a;
  const double isotropic = s.dhi * (1 - s.f1), horizon = s.dhi * s.f2 * st;

  SideLight out;
  // The Perez F2 can be negative, so the diffuse sum is kept from falling below zero.
  out.open_field = beam + std::max(0.0, isotropic * (1 + ct) / 2 + circumsolar + horizon) +
                   s.albedo * s.ghi * (1 - ct) / 2;

  out.shaded_fraction = a > 0 ? shaded_fraction(tilt_deg, r.gcr(), tan_phi) : 0.0;
  // With 2 sections of 6 cell rows, a shaded tenth of the width covers 0.2 of the lower section,
  // more than one cell row, so that section is lost whole: 0.5 instead of 0.1.
  const double lost = electrical ? electrical_shaded_fraction(out.shaded_fraction, r.sections, r.cell_rows)
                                 : out.shaded_fraction;
  const double sun = 1 - lost;
  const double reflected = s.albedo * ground_seen;
  out.rows = beam * sun +
             std::max(0.0, circumsolar * sun + isotropic * at.sky_view + horizon * at.horizon_view) +
             reflected;

  const double b = iam.beam(cos_aoi);
  const auto d = iam.diffuse(tilt_deg);
  // The same sum as for rows, with each part reduced by its own modifier; the circumsolar part
  // shares the beam's.
  out.effective = beam * sun * b +
                  std::max(0.0, circumsolar * sun * b + isotropic * at.sky_view * d.sky +
                                    horizon * at.horizon_view * d.horizon) +
                  reflected * d.ground;
  return out;
}

}  // namespace

Sky make_sky(double zenith_deg, double azimuth_deg, double ghi, double dni, double dhi, double i0,
             double albedo) {
  Sky s{zenith_deg, azimuth_deg, std::max(0.0, ghi), std::max(0.0, dni), std::max(0.0, dhi), 0, 0, 0, albedo};
  const auto [f1, f2] = perez_brightening(zenith_deg, s.dni, s.dhi, i0);
  s.f1 = f1;
  s.f2 = f2;
  // Near the horizon the cosine goes to zero and the quotient would grow without limit; from 85°
  // on the divisor stays at about 0.087.
  const double b = std::max(std::cos(85.0 * deg), std::cos(std::min(zenith_deg, 90.0) * deg));
  s.circumsolar_normal = s.dhi * f1 / b;
  return s;
}

RowLight row_light(const Sky& s, const Plane& plane, const RowTable& table, const IncidenceModifier& iam,
                   bool with_rear) {
  const double cos_aoi = cos_incidence(plane, s.zenith_deg, s.azimuth_deg);
  const double tan_phi = projected_zenith_tan(s.zenith_deg, s.azimuth_deg, plane.azimuth_deg);
  const auto& ground = table.ground(plane.tilt_deg);

  // The ground between the rows, strip by strip: the beam where no row's shadow falls, the
  // diffuse as far as the strip sees the sky between the rows.
  RowLight out;
  double front_seen = 0, rear_seen = 0;
  if (s.ghi > 0) {
    // Diffuse input above the global value would otherwise make the beam's share negative.
    const double diffuse_share = std::clamp(s.dhi / s.ghi, 0.0, 1.0);
    const auto sunlit = sunlit_strips(plane.tilt_deg, table.rows(), tan_phi);
    for (std::size_t j = 0; j < ground_strips; ++j) {
      const double e = s.ghi * ((1 - diffuse_share) * sunlit[j] + diffuse_share * ground.sky_view[j]);
      out.ground += e / ground_strips;
      front_seen += ground.front_view[j] * e;
      rear_seen += ground.rear_view[j] * e;
    }
  }
  out.front = side(s, plane.tilt_deg, cos_aoi, tan_phi, front_seen, table, iam, true);
  // Seen from behind, a 30° tilt becomes 150° and the sun's cosine and projected tangent change
  // sign. Without the rear, its fields stay zero.
  if (with_rear) out.rear = side(s, 180 - plane.tilt_deg, -cos_aoi, -tan_phi, rear_seen, table, iam, false);
  return out;
}

}  // namespace tessaray::cloud::energy
