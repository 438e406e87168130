#include "cloud/energy/rows.hpp"

#include <algorithm>
#include <cmath>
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

double ground_sky_view(double tilt_deg, const RowGeometry& r) {
  if (!(r.width_m > 0) || !(r.pitch_m > 0)) return 1.0;
  // Width as unit; the rows' middles at x = k·a, height h.
  const double a = r.pitch_m / r.width_m;
  const double cb = std::cos(tilt_deg * deg) / 2, sb = std::abs(std::sin(tilt_deg * deg)) / 2;
  const double h = std::max(r.height_m / r.width_m, sb + 0.01);  // the lower edge stays above ground
  const int n_rows =
      std::clamp(static_cast<int>(std::ceil((h + sb) / (a * std::tan(lowest_sky_deg * deg)))) + 1, 1, 200);
  constexpr int points = 32;
  double total = 0;
  for (int p = 0; p < points; ++p) {
    const double g = (p + 0.5) / points * a;
    // Rows from the right (small angles) to the left; the sky shows where a row's interval
    // begins above everything to its right.
    double covered = 0;
    bool first = true;
    double vf = 0;
    for (int k = n_rows; k >= -n_rows; --k) {
      const double x = k * a - g;
      const double t1 = std::atan2(h - sb, x + cb), t2 = std::atan2(h + sb, x - cb);
      const double lo = std::min(t1, t2), hi = std::max(t1, t2);
      if (first) {
        covered = hi;
        first = false;
        continue;
      }
      if (lo > covered) vf += (std::cos(covered) - std::cos(lo)) / 2;
      covered = std::max(covered, hi);
    }
    total += vf;
  }
  return total / points;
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
    // A row tilted 180° − β is the same shape mirrored, so the ground sees the same sky.
    e.ground_sky_view =
        t <= 90 ? ground_sky_view(t, rows) : table_[static_cast<std::size_t>(180 - t)].ground_sky_view;
  }
}

RowTable::At RowTable::at(double tilt_deg) const {
  const double x = std::clamp(tilt_deg, 0.0, 180.0);
  const auto i = std::min(static_cast<int>(x), 179);
  const double f = x - i;
  const auto& a = table_[static_cast<std::size_t>(i)];
  const auto& b = table_[static_cast<std::size_t>(i + 1)];
  return {a.sky_view + (b.sky_view - a.sky_view) * f, a.ground_view + (b.ground_view - a.ground_view) * f,
          a.ground_sky_view + (b.ground_sky_view - a.ground_sky_view) * f,
          a.horizon_view + (b.horizon_view - a.horizon_view) * f};
}

}  // namespace tessaray::cloud::energy
