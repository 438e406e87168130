/*
 * Turns layout parameters, a latitude and the engine settings into the footprint, spacing and
 * string count of one table or tracker. A tracker is measured straight from its parameters. A
 * fixed table is worked out in order: tilt and slope length, then ground depth, then pitch,
 * because the depth needs the tilt and the pitch is checked against the depth. No state is kept
 * between calls. Rows that would overlap, or a fixed table too small for one string, come back as
 * an error text instead of a shape.
 */
#include "cloud/layout/table_shape.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::layout {
namespace {

constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kSolsticeDeclination = 23.44;  // degrees

}  // namespace

double default_tilt_deg(double lat) {
  // Latitude 20 gives 18.3, and so does -20; latitude 60 gives 48.7, which the cap cuts to 45.
  return std::min(45.0, std::round((0.76 * std::abs(lat) + 3.1) * 10.0) / 10.0);
}

double shade_free_pitch_m(double lat, double tilt, double slope, const EngineSettings& s) {
  // Winter solstice of the plot's hemisphere: the sun stands over the other tropic.
  const double phi = lat * kDeg;
  const double delta = (lat >= 0 ? -kSolsticeDeclination : kSolsticeDeclination) * kDeg;
  const double beta = tilt * kDeg;
  const double row_normal_north = lat >= 0 ? -1.0 : 1.0;  // rows face the equator
  // Starting from the table's own ground depth means samples with the sun behind the row, where
  // cos γ is 0, add nothing.
  double pitch = slope * std::cos(beta);
  // The shadow is longest at the ends of the window; sample it to be safe for any latitude.
  for (double hour = 9.0; hour <= 15.0 + 1e-9; hour += 0.25) {
    // 15° per hour from noon: 09:00 gives -45°, which makes `east` positive, a morning sun.
    const double h = (hour - 12.0) * 15.0 * kDeg;
    // Sun direction in east/north/up components.
    const double up = std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::cos(h);
    const double east = -std::cos(delta) * std::sin(h);
    const double north = std::cos(phi) * std::sin(delta) - std::sin(phi) * std::cos(delta) * std::cos(h);
    const double horizontal = std::hypot(east, north);
    double alpha = std::atan2(up, horizontal);
    // At high latitudes the sun may be at or below the horizon within the window; the floor keeps
    // tan(alpha) from shrinking towards zero and the pitch from exploding.
    alpha = std::max(alpha, s.min_sun_elevation_deg * kDeg);
    // cos γ: the sun's horizontal direction against the row normal (towards the equator).
    const double cos_gamma = horizontal > 0 ? std::max(0.0, north * row_normal_north / horizontal) : 1.0;
    pitch = std::max(pitch, slope * std::cos(beta) + slope * std::sin(beta) * cos_gamma / std::tan(alpha));
  }
  // The cap wins over freedom from shade.
  return std::min(pitch, s.max_derived_pitch_m);
}

int string_length(const ModuleData& m, const EngineSettings& s) {
  if (!m.voc_v) return s.default_string_length;
  const double beta = m.beta_voc_pct.value_or(s.default_beta_voc_pct) / 100.0;
  const double cold_voc = *m.voc_v * (1.0 + beta * (s.design_min_temp_c - 25.0));
  // Cold raises the voltage, so the coldest case limits the string. With 50 V, -0.25 %/°C and -10
  // °C: 50 × 1.0875 = 54.375 V, and 1500 / 54.375 = 27.6 gives 27 modules.
  return std::max(1, static_cast<int>(std::floor(s.system_voltage_v / cold_voc)));
}

std::expected<TableShape, std::string> table_shape(const Params& p, double lat, const EngineSettings& s) {
  TableShape t;
  const double gap = s.module_gap_m;
  if (p.tracker) {
    // Axis north-south; portrait puts the module's long side across the axis.
    const double across = p.tracker_portrait ? p.module.length : p.module.width;
    const double along = p.tracker_portrait ? p.module.width : p.module.length;
    t.modules = p.tracker_modules_per_string * p.tracker_strings_per_tracker;
    // Rounds up: 27 modules at 2 across need 14 lines, the last one half filled.
    const int per_line = (t.modules + p.tracker_modules_across - 1) / p.tracker_modules_across;
    t.along_m = per_line * along + (per_line - 1) * gap;
    // No cosine here: the width is that of the tracker lying flat, its widest position.
    t.depth_m = p.tracker_modules_across * across + (p.tracker_modules_across - 1) * gap;
    t.gap_m = p.tracker_ns_gap_m;
    t.pitch_m = p.tracker_pitch_ew_m;
    t.string_length = p.tracker_modules_per_string;
    t.strings = p.tracker_strings_per_tracker;
    t.tilt_deg = p.tracker_max_angle_deg;
    if (t.pitch_m < t.depth_m)
      return std::unexpected(fmt::format(
          "tracker_pitch_ew_m {} m is less than the tracker's width of {:.2f} m: trackers would overlap",
          t.pitch_m, t.depth_m));
    return t;
  }
  const double across_row = p.table_portrait ? p.module.width : p.module.length;
  const double up_slope = p.table_portrait ? p.module.length : p.module.width;
  t.modules = p.modules_in_row * p.rows_per_table;
  t.along_m = p.modules_in_row * across_row + (p.modules_in_row - 1) * gap;
  const double slope = p.rows_per_table * up_slope + (p.rows_per_table - 1) * gap;
  t.tilt_deg = p.tilt_angle ? *p.tilt_angle : default_tilt_deg(lat);
  t.depth_m = slope * std::cos(t.tilt_deg * std::numbers::pi / 180.0);
  t.gap_m = p.table_gap_ew;
  if (p.row_spacing) {
    t.pitch_m = *p.row_spacing;
    if (t.pitch_m < t.depth_m + p.table_gap_ns)
      return std::unexpected(
          fmt::format("row_spacing {} m is less than the table's depth on the ground of {:.2f} m plus "
                      "table_gap_ns: rows would overlap",
                      t.pitch_m, t.depth_m));
  } else if (p.gcr && *p.gcr > 0) {
    // Unlike a given row_spacing, a pitch from gcr is raised without an error when it is too
    // tight. A slope of 4.8 m at gcr 0.5 gives 9.6 m.
    t.pitch_m = std::max(slope / *p.gcr, t.depth_m + p.table_gap_ns);
  } else {
    t.pitch_m = std::max(shade_free_pitch_m(lat, t.tilt_deg, slope, s), t.depth_m + p.table_gap_ns);
  }
  t.string_length = string_length(p.module, s);
  // Whole strings: 56 modules in strings of 27 give 2, and `modules` still counts all 56.
  t.strings = t.modules / t.string_length;
  if (t.strings == 0)
    return std::unexpected(
        fmt::format("a table of {} modules holds no full string of {} modules: raise modules_in_row or "
                    "rows_per_table",
                    t.modules, t.string_length));
  return t;
}

}  // namespace tessaray::cloud::layout
