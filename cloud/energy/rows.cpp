#include "cloud/energy/rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr double horizon_band_deg = 6.5;  // the Perez horizon band
constexpr double lowest_sky_deg = 5.0;    // the ground's sky is followed this far down

}  // namespace

// With the width as unit and a = 1/gcr, the sky above the row in front is the opening between
// the two upper edges; Hottel's crossed strings give F = (1 + a − √(a² − 2a·cos β + 1))/2, and the
// ground below the line between the lower edges F = (1 + a − √(a² + 2a·cos β + 1))/2. Both are
// written without the difference of large numbers so that a wide pitch stays exact.
double row_sky_view(double tilt_deg, double gcr) {
  const double c = std::cos(tilt_deg * deg);
  if (!(gcr > 0)) return (1 + c) / 2;
  const double a = 1 / gcr;
  return (1 + (2 * a * c - 1) / (a + std::sqrt(a * a - 2 * a * c + 1))) / 2;
}

double row_ground_view(double tilt_deg, double gcr) {
  const double c = std::cos(tilt_deg * deg);
  if (!(gcr > 0)) return (1 - c) / 2;
  const double a = 1 / gcr;
  return (1 - (2 * a * c + 1) / (a + std::sqrt(a * a + 2 * a * c + 1))) / 2;
}

double masking_angle(double tilt_deg, double gcr, double x) {
  const double u = gcr * (1 - x);
  return std::atan2(u * std::sin(tilt_deg * deg), 1 - u * std::cos(tilt_deg * deg)) / deg;
}

double projected_zenith_tan(double zenith_deg, double sun_azimuth_deg, double surface_azimuth_deg) {
  const double cz = std::cos(zenith_deg * deg);
  return std::sin(zenith_deg * deg) * std::cos((sun_azimuth_deg - surface_azimuth_deg) * deg) /
         std::max(cz, 1e-6);
}

double shaded_fraction(double tilt_deg, double gcr, double tan_phi) {
  // The shadow of the row in front reaches (1 − 1/x) of the width up from the lower edge, where
  // x·pitch is the length of a row's shadow across the rows.
  const double x = gcr * (std::cos(tilt_deg * deg) + std::sin(tilt_deg * deg) * tan_phi);
  return x > 1 ? std::clamp(1 - 1 / x, 0.0, 1.0) : 0.0;
}

double unshaded_ground_fraction(double tilt_deg, double gcr, double tan_phi) {
  return 1 - std::min(1.0, gcr * std::abs(std::cos(tilt_deg * deg) + std::sin(tilt_deg * deg) * tan_phi));
}

double electrical_shaded_fraction(double fraction, int sections, int cell_rows) {
  if (!(fraction > 0)) return 0.0;
  sections = std::max(1, sections);
  cell_rows = std::max(1, cell_rows);
  const double depth = std::min(1.0, fraction) * sections;  // in sections, from the lower edge
  double lost = 0;
  for (int i = 0; i < sections; ++i) lost += std::min(1.0, std::clamp(depth - i, 0.0, 1.0) * cell_rows);
  return lost / sections;
}

GroundStrips ground_sky_views(double tilt_deg, const RowGeometry& r) {
  GroundStrips out{};
  if (!(r.width_m > 0) || !(r.pitch_m > 0)) {
    out.fill(1.0);
    return out;
  }
  // Width as unit; the rows' middles at x = k·a, height h.
  const double a = r.pitch_m / r.width_m;
  const double cb = std::cos(tilt_deg * deg) / 2, sb = std::abs(std::sin(tilt_deg * deg)) / 2;
  const double h = std::max(r.height_m / r.width_m, sb + 0.01);  // the lower edge stays above ground
  const int n_rows =
      std::clamp(static_cast<int>(std::ceil((h + sb) / (a * std::tan(lowest_sky_deg * deg)))) + 1, 1, 200);
  constexpr int per_strip = 3;
  for (int p = 0; p < ground_strips * per_strip; ++p) {
    const double g = (p + 0.5) / (ground_strips * per_strip) * a;
    // Rows from the right (small angles) to the left; the sky shows where a row's interval
    // begins above everything to its right.
    double covered = 0, vf = 0;
    for (int k = n_rows; k >= -n_rows; --k) {
      const double x = k * a - g;
      const double t1 = std::atan2(h - sb, x + cb), t2 = std::atan2(h + sb, x - cb);
      const double lo = std::min(t1, t2), hi = std::max(t1, t2);
      if (k == n_rows) {
        covered = hi;
        continue;
      }
      if (lo > covered) vf += (std::cos(covered) - std::cos(lo)) / 2;
      covered = std::max(covered, hi);
    }
    out[static_cast<std::size_t>(p / per_strip)] += vf / per_strip;
  }
  return out;
}

double ground_sky_view(double tilt_deg, const RowGeometry& r) {
  const auto strips = ground_sky_views(tilt_deg, r);
  double sum = 0;
  for (const double v : strips) sum += v;
  return sum / ground_strips;
}

GroundStrips sunlit_strips(double tilt_deg, const RowGeometry& r, double tan_phi) {
  GroundStrips out{};
  out.fill(1.0);
  if (!(r.width_m > 0) || !(r.pitch_m > 0)) return out;
  // The row's edges (lower edge toward the side it faces, +x) cast along the sun onto the ground.
  const double a = r.pitch_m, cb = std::cos(tilt_deg * deg) * r.width_m / 2,
               sb = std::sin(tilt_deg * deg) * r.width_m / 2, h = r.height_m;
  const double x1 = cb - (h - sb) * tan_phi, x2 = -cb - (h + sb) * tan_phi;
  const double length = std::abs(x1 - x2);
  if (length >= a) {
    out.fill(0.0);
    return out;
  }
  double start = std::fmod(std::min(x1, x2), a);
  if (start < 0) start += a;
  const double strip = a / ground_strips;
  for (int j = 0; j < ground_strips; ++j) {
    const double s0 = j * strip, s1 = s0 + strip;
    double shaded = 0;
    for (const double shift : {0.0, -a}) {  // the shadow may run past the end of the pitch
      const double lo = start + shift, hi = lo + length;
      shaded += std::max(0.0, std::min(s1, hi) - std::max(s0, lo));
    }
    out[static_cast<std::size_t>(j)] = std::clamp(1 - shaded / strip, 0.0, 1.0);
  }
  return out;
}

GroundStrips ground_strip_views(double tilt_deg, const RowGeometry& r, bool rear) {
  GroundStrips out{};
  const double beta = std::clamp(tilt_deg, 0.0, 90.0) * deg;
  const double total = rear ? row_ground_view(180 - tilt_deg, r.gcr()) : row_ground_view(tilt_deg, r.gcr());
  if (!(total > 0) || !(r.width_m > 0) || !(r.pitch_m > 0)) return out;
  // Width as unit; the row's middle at (0, h), its lower edge toward +x.
  const double a = r.pitch_m / r.width_m, cb = std::cos(beta) / 2, sb = std::sin(beta) / 2;
  const double h = std::max(r.height_m / r.width_m, sb + 0.01);
  const double nx = rear ? -2 * sb : 2 * sb, ny = rear ? -2 * cb : 2 * cb;  // the side's unit normal
  const double strip = a / ground_strips;
  constexpr int points = 16;
  constexpr double reach = 4;  // pitches followed strip by strip; beyond, the ground is an average
  for (int i = 0; i < points; ++i) {
    const double u = (i + 0.5) / points;
    const double px = cb - 2 * cb * u, py = h - sb + 2 * sb * u;
    // Where the side's view of the ground ends: along its own plane, and under the lower edge of
    // the next row on that side.
    const double plane_x = sb > 1e-9 ? px + py * cb / sb : std::numeric_limits<double>::infinity();
    const double ex = rear ? -a + cb : a + cb, ey = h - sb;
    const double edge_x = py - ey > 1e-12 ? px + py * (ex - px) / (py - ey)
                                          : (rear ? -std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::infinity());
    const double from = rear ? edge_x : plane_x, to = rear ? plane_x : edge_x;
    if (!rear && sb <= 1e-9) continue;  // a flat front sees no ground
    // sin of the angle from the normal to the direction of the ground point x.
    const auto sin_to = [&](double x) {
      if (!std::isfinite(x)) return -ny * (x > 0 ? 1.0 : -1.0);  // a horizontal ray
      const double dx = x - px, dy = -py;
      return (nx * dy - ny * dx) / std::hypot(dx, dy);
    };
    const double lo = std::max(from, px - reach * a), hi = std::min(to, px + reach * a);
    // The far parts, beyond the reach, light every strip alike.
    const double far = (std::abs(sin_to(from) - sin_to(lo)) + std::abs(sin_to(hi) - sin_to(to))) / 2;
    for (auto& v : out) v += far / ground_strips / points;
    double x = lo;
    while (x < hi) {
      double next = (std::floor(x / strip + 1e-9) + 1) * strip;
      next = std::min(next, hi);
      long k = static_cast<long>(std::floor((x + next) / 2 / strip));
      k %= ground_strips;
      if (k < 0) k += ground_strips;
      out[static_cast<std::size_t>(k)] += std::abs(sin_to(next) - sin_to(x)) / 2 / points;
      x = next;
    }
  }
  // The closed form is exact; the strips only share it out.
  double sum = 0;
  for (const double v : out) sum += v;
  if (sum > 0)
    for (auto& v : out) v *= total / sum;
  return out;
}

double horizon_band_view(double tilt_deg, double gcr) {
  constexpr int points = 16;
  double seen = 0;
  for (int i = 0; i < points; ++i) {
    const double psi = masking_angle(tilt_deg, gcr, (i + 0.5) / points);
    seen += std::clamp(1 - psi / horizon_band_deg, 0.0, 1.0);
  }
  return seen / points;
}

RowTable::RowTable(const RowGeometry& rows) : rows_(rows) {
  const double gcr = rows.gcr();
  for (int t = 0; t <= 180; ++t) {
    auto& e = table_[static_cast<std::size_t>(t)];
    e.sky_view = row_sky_view(t, gcr);
    e.ground_view = row_ground_view(t, gcr);
    e.horizon_view = horizon_band_view(t, gcr);
  }
  for (int t = 0; t <= 90; ++t) {
    auto& g = ground_[static_cast<std::size_t>(t)];
    g.sky_view = ground_sky_views(t, rows);
    g.front_view = ground_strip_views(t, rows, false);
    g.rear_view = ground_strip_views(t, rows, true);
  }
}

RowTable::At RowTable::at(double tilt_deg) const {
  const double x = std::clamp(tilt_deg, 0.0, 180.0);
  const auto i = std::min(static_cast<int>(x), 179);
  const double f = x - i;
  const auto& a = table_[static_cast<std::size_t>(i)];
  const auto& b = table_[static_cast<std::size_t>(i + 1)];
  return {a.sky_view + (b.sky_view - a.sky_view) * f, a.ground_view + (b.ground_view - a.ground_view) * f,
          a.horizon_view + (b.horizon_view - a.horizon_view) * f};
}

const RowTable::Ground& RowTable::ground(double tilt_deg) const {
  return ground_[static_cast<std::size_t>(std::clamp(std::lround(tilt_deg), 0L, 90L))];
}

}  // namespace tessaray::cloud::energy
