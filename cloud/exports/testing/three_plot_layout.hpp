// The layout the export tests draw: the three plots of testdata's three-plots.kmz, each laid out
// by the engine with its own kind of design (fixed tilt with string inverters and cables;
// single-axis trackers with cables; fixed tilt with central inverters and cables).
#pragma once

#include <atomic>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "cloud/exports/drawing.hpp"
#include "cloud/kmz/kmz.hpp"
#include "cloud/layout/engine.hpp"
#include "cloud/layout/plant_numbering.hpp"

namespace tessaray::cloud::exports::testing {

inline nlohmann::json fixed_tilt_params() {
  return nlohmann::json::parse(R"({
    "design_type": "fixed_tilt", "tilt_angle": null, "row_spacing": null, "gcr": null,
    "perimeter_road_width": 6,
    "module": {"length": 2.38, "width": 1.13, "wattage": 580},
    "table": {"modules_in_row": 28, "rows_per_table": 2, "orientation": "portrait"},
    "table_gap_ew": 1, "table_gap_ns": 0, "max_strings_per_inverter": 20,
    "design_mode": "string_inverter", "max_smb_per_central_inv": 10, "enable_cable_calc": true,
    "ac_termination_allowance_m": 4, "dc_per_string_allowance_m": 10, "la_radius": 60,
    "energy": {"inverter_pnom_kw": 300}
  })");
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct ThreePlotLayout {
  nlohmann::json boundaries;                // the site's plots
  nlohmann::json document;                  // the layout result document, one result per plot
  nlohmann::json params;                    // the parameters of the first plot (what the drawing reads)
  std::vector<nlohmann::json> plot_params;  // each plot's own parameters
  std::vector<PlotSource> sources;

  explicit ThreePlotLayout(const std::string& fixtures_dir) {
    const std::string bytes = read_file(fixtures_dir + "/three-plots.kmz");
    auto site = kmz::parse_and_validate(std::as_bytes(std::span(bytes.data(), bytes.size())));
    if (!site) throw std::runtime_error("three-plots.kmz: " + site.error().message);
    boundaries = (*site)["boundaries"];
    nlohmann::json per_plot[3] = {fixed_tilt_params(), fixed_tilt_params(), fixed_tilt_params()};
    per_plot[1]["design_type"] = "single_axis_tracker";
    per_plot[2]["design_mode"] = "central_inverter";
    params = per_plot[0];
    plot_params.assign(std::begin(per_plot), std::end(per_plot));
    document = nlohmann::json::array();
    const std::atomic<bool> no{false};
    for (std::size_t i = 0; i < 3; ++i) {
      auto r = layout::compute_plot(boundaries[i], per_plot[i], no);
      if (!r) throw std::runtime_error("plot " + std::to_string(i + 1) + ": " + r.error());
      document.push_back(std::move(*r));
    }
    layout::number_across_plant(document.get_ref<nlohmann::json::array_t&>());
    for (std::size_t i = 0; i < 3; ++i) sources.push_back({&boundaries[i], &document[i]});
  }
  ThreePlotLayout(const ThreePlotLayout&) = delete;

  // Sum of a list's lengths over the plots.
  std::size_t total(const char* list) const {
    std::size_t n = 0;
    for (const auto& plot : document) n += plot[list].size();
    return n;
  }
  std::size_t site_total(const char* list) const {
    std::size_t n = 0;
    for (const auto& b : boundaries) n += b[list].size();
    return n;
  }
};

}  // namespace tessaray::cloud::exports::testing
