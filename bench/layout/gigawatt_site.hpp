// The engine's benchmark sites: an irregular plot of about 100 MWp of fixed tables at 25° N (with
// a pond, a building and a power line), and a 1 GWp site of ten such plots side by side; with the
// parameters the benchmarks lay them out with.
#pragma once

#include <cmath>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <utility>

namespace tessaray::bench {

using nlohmann::json;

inline json lonlat(double lon0, double lat0, std::initializer_list<std::pair<double, double>> metres) {
  const double k = std::cos(lat0 * std::numbers::pi / 180);
  json ring = json::array();
  for (auto [x, y] : metres) ring.push_back({lon0 + x / (111320.0 * k), lat0 + y / 110574.0});
  return ring;
}

// About 100 MWp of fixed tables at 25° N: an irregular plot of ~1 km² with a pond, a building and
// a power line, shifted east by `dx` metres for the plots of a larger site.
inline json plot_100mwp(double dx, int n) {
  const double lon = 72.0, lat = 25.0;
  auto at = [&](double x, double y) { return std::pair(0.84 * x + dx, 0.84 * y); };
  return {
      {"name", "Plot " + std::to_string(n)},
      {"coords",
       lonlat(lon, lat, {at(0, 0), at(1150, -40), at(1220, 620), at(900, 980), at(80, 900), at(-60, 450)})},
      {"obstacles", {lonlat(lon, lat, {at(300, 300), at(380, 300), at(380, 360), at(300, 360)})}},
      {"water_obstacles",
       {lonlat(lon, lat, {at(700, 500), at(820, 480), at(860, 600), at(760, 660), at(690, 600)})}},
      {"line_obstructions", {lonlat(lon, lat, {at(-100, 200), at(1300, 700)})}}};
}

inline json params(bool cables) {
  json p = json::parse(R"({
    "design_type": "fixed_tilt", "tilt_angle": null, "row_spacing": null, "gcr": null,
    "perimeter_road_width": 6,
    "module": {"length": 2.38, "width": 1.13, "wattage": 580},
    "table": {"modules_in_row": 28, "rows_per_table": 2, "orientation": "portrait"},
    "table_gap_ew": 1, "table_gap_ns": 0, "max_strings_per_inverter": 20,
    "design_mode": "string_inverter", "max_smb_per_central_inv": 10, "enable_cable_calc": false,
    "ac_termination_allowance_m": 4, "dc_per_string_allowance_m": 10, "optimize_placement": true
  })");
  p["enable_cable_calc"] = cables;
  return p;
}

}  // namespace tessaray::bench
