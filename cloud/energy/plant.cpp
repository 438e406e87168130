/*
 * Builds the energy model's description of a plot from loosely typed JSON. plot_plant reads
 * capacity, position, mounting and AC rating, and has row_geometry work out the collector's width,
 * pitch and height. Missing or mistyped values fall back to defaults, while a plot without
 * capacity or usable coordinates yields nothing.
 */
#include "cloud/energy/plant.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tessaray::cloud::energy {
namespace {

// The contains check must precede the lookup, because operator[] on a const json object with a
// missing key is undefined behaviour.
double num(const nlohmann::json& o, const char* key, double fallback) {
  if (o.is_object() && o.contains(key) && o[key].is_number()) {
    const double v = o[key].get<double>();
    if (std::isfinite(v)) return v;
  }
  return fallback;
}

std::string text(const nlohmann::json& o, const char* key, const std::string& fallback) {
  return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>() : fallback;
}

}  // namespace

RowGeometry row_geometry(bool tracker, double tilt_deg, double row_pitch_m, const nlohmann::json& params) {
  // The conditional yields a temporary json, kept alive by the const reference until the function
  // returns.
  const auto& module =
      params.is_object() && params.contains("module") ? params["module"] : nlohmann::json(nullptr);
  const double length = num(module, "length", 2.38), width = num(module, "width", 1.13);
  RowGeometry r;
  bool portrait;
  int across;
  if (tracker) {
    portrait = text(params, "tracker_orientation", "portrait") == "portrait";
    // At least one module, so the width cannot become zero through a count of 0.
    across = std::max(1, static_cast<int>(std::lround(num(params, "tracker_modules_across", 1))));
    r.width_m = across * (portrait ? length : width);
    r.pitch_m = std::max(0.1, num(params, "tracker_pitch_ew_m", 5.5));
    r.height_m = std::max(0.0, num(params, "tracker_height_m", 1.5));
  } else {
    const auto& table =
        params.is_object() && params.contains("table") ? params["table"] : nlohmann::json(nullptr);
    portrait = text(table, "orientation", "portrait") == "portrait";
    across = std::max(1, static_cast<int>(std::lround(num(table, "rows_per_table", 2))));
    r.width_m = across * (portrait ? length : width);
    // Without a layout pitch the rows get a ground coverage of 0.4: two portrait modules of 2.38 m
    // are 4.76 m wide, so the pitch is 11.9 m.
    r.pitch_m = row_pitch_m > 0 ? row_pitch_m : r.width_m / 0.4;
    // Height of the table's middle, not its lower edge: at 20° a 4.76 m table gives 0.5 + 2.38 ·
    // 0.342 ≈ 1.31 m.
    r.height_m =
        fixed_table_clearance_m + r.width_m / 2 * std::sin(std::abs(tilt_deg) * std::numbers::pi / 180);
  }
  // The pitch never lets the collectors overlap.
  r.pitch_m = std::max(r.pitch_m, r.width_m);
  // Two modules across make 2 sections of 12 cell rows in portrait, or 6 sections of 2 in
  // landscape.
  r.sections = portrait ? across : 3 * across;
  r.cell_rows = portrait ? 12 : 2;
  return r;
}

std::optional<PlotPlant> plot_plant(int plot_index, const nlohmann::json& figures,
                                    const nlohmann::json& boundary, const nlohmann::json& params) {
  PlotPlant p;
  p.plot_index = plot_index;
  p.name = text(boundary, "name", "Plot " + std::to_string(plot_index + 1));
  p.capacity_kwp = num(figures, "total_capacity_mwp", 0) * 1000.0;
  if (!(p.capacity_kwp > 0)) return std::nullopt;

  // The middle of the boundary's vertices.
  if (!boundary.is_object() || !boundary.contains("coords") || !boundary["coords"].is_array())
    return std::nullopt;
  // A plain mean of the valid vertices, not an area centroid; malformed points are skipped.
  double lon = 0, lat = 0;
  int n = 0;
  for (const auto& c : boundary["coords"])
    if (c.is_array() && c.size() >= 2 && c[0].is_number() && c[1].is_number()) {
      lon += c[0].get<double>();
      lat += c[1].get<double>();
      ++n;
    }
  if (n == 0) return std::nullopt;
  p.longitude_deg = lon / n;
  p.latitude_deg = lat / n;

  // The plot's own design type wins over the run's parameter.
  p.tracker =
      text(figures, "design_type", text(params, "design_type", "fixed_tilt")) == "single_axis_tracker";
  // Needs the latitude set above; the equator itself counts as north.
  p.azimuth_deg = p.latitude_deg < 0 ? 0.0 : 180.0;
  p.ac_kw = std::max(0.0, num(figures, "plant_ac_capacity_mw", 0) * 1000.0);

  // Read after `tracker`, which decides whether the default is the rotation limit or a 20° tilt.
  p.tilt_deg = num(figures, "tilt_angle_deg", p.tracker ? num(params, "tracker_max_angle_deg", 55) : 20);
  p.rows = row_geometry(p.tracker, p.tilt_deg, num(figures, "row_pitch_m", 0), params);
  p.gcr = p.rows.gcr();
  p.gcr = std::clamp(p.gcr, 1e-6, 1.0);
  return p;
}

}  // namespace tessaray::cloud::energy
