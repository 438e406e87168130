// Small sites for the engine's tests, drawn in metres around an origin and written as boundary
// records in WGS 84 (a local equirectangular approximation is plenty at these sizes).
#pragma once

#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

namespace tessaray::cloud::layout::testing {

struct Origin {
  double lon, lat;
};

inline nlohmann::json to_lonlat(const Origin& o, const std::vector<std::pair<double, double>>& metres) {
  const double k = std::numbers::pi / 180.0;
  nlohmann::json ring = nlohmann::json::array();
  for (auto [x, y] : metres)
    ring.push_back({o.lon + x / (111320.0 * std::cos(o.lat * k)), o.lat + y / 110574.0});
  return ring;
}

// A plain rectangle, `w` east-west by `h` north-south metres.
inline nlohmann::json rectangle_site(const Origin& o, double w, double h,
                                     const std::string& name = "Rectangle") {
  return {{"name", name},
          {"coords", to_lonlat(o, {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}})},
          {"obstacles", nlohmann::json::array()},
          {"water_obstacles", nlohmann::json::array()},
          {"line_obstructions", nlohmann::json::array()}};
}

// An L-shaped plot with a pond, a building and a power line across its long leg.
inline nlohmann::json l_shape_site(const Origin& o, const std::string& name = "L-shape") {
  return {{"name", name},
          {"coords", to_lonlat(o, {{0, 0}, {700, 0}, {700, 300}, {300, 300}, {300, 600}, {0, 600}})},
          {"obstacles", {to_lonlat(o, {{100, 400}, {160, 400}, {160, 450}, {100, 450}})}},
          {"water_obstacles", {to_lonlat(o, {{450, 100}, {520, 80}, {560, 140}, {520, 200}, {460, 180}})}},
          {"line_obstructions", {to_lonlat(o, {{-20, 150}, {720, 230}})}}};
}

inline nlohmann::json default_params() {
  return nlohmann::json::parse(R"({
    "design_type": "fixed_tilt", "tilt_angle": null, "row_spacing": null, "gcr": null,
    "perimeter_road_width": 6,
    "module": {"length": 2.38, "width": 1.13, "wattage": 580, "is_bifacial": false, "bifaciality_factor": 0.7},
    "table": {"modules_in_row": 28, "rows_per_table": 2, "orientation": "portrait"},
    "table_gap_ew": 1, "table_gap_ns": 0, "max_strings_per_inverter": 20,
    "design_mode": "string_inverter", "max_smb_per_central_inv": 10, "enable_cable_calc": false,
    "ac_termination_allowance_m": 4, "dc_per_string_allowance_m": 10
  })");
}

}  // namespace tessaray::cloud::layout::testing
