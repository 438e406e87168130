// The bill of quantities of a layout: what each plot and the plant are built from, counted from
// the layout result (modules, tables or trackers by size, estimated piles, cables by section,
// inverters by model, ICRs, arresters) and measured on the plot (perimeter fence, road, areas).
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/layout/settings.hpp"

namespace tessaray::cloud::layout {

// Piles are estimated from the table's length along its posts: a fixed table stands on two lines
// of posts (front and rear legs), a tracker on one line under its axis, each line with a post at
// both ends and at most this far apart.
inline constexpr double fixed_post_spacing_m = 4.0;
inline constexpr double tracker_post_spacing_m = 7.0;

// One figure: "Modules", "Tessaray Generic Bifacial 580 Wp", "pcs", 81,200.
struct QuantityLine {
  std::string item;
  std::string detail;  // what kind (model, size, section); may be empty
  std::string unit;    // "pcs", "m", "m²" or "MWp"
  double value = 0;
  int decimals = 0;  // how the value is shown
};

struct PlotQuantities {
  int index = 0;     // the plot's place in the site, from 0
  std::string name;  // "Plot 1", with the boundary's name when it says more
  std::vector<QuantityLine> lines;
};

struct BillOfQuantities {
  std::vector<PlotQuantities> plots;
  PlotQuantities plant;          // the plots' lines summed, item by item
  nlohmann::json string_sizing;  // the first plot's `string_sizing` member (the same for all), or null
};

// The quantities of one plot from its site record, its layout result and the run's checked
// parameters. `plot_index` numbers it for its name.
PlotQuantities plot_quantities(int plot_index, const nlohmann::json& boundary, const nlohmann::json& plot,
                               const nlohmann::json& params, const EngineSettings& settings = {});

// Adds a plot to the bill, summing its lines into the plant's; `plot_result` gives the string
// sizing when the bill has none yet.
void add_plot(BillOfQuantities& bill, PlotQuantities plot, const nlohmann::json& plot_result = nullptr);

// The value of a line, or 0 when the bill has no such line.
double quantity(const PlotQuantities& q, const std::string& item, const std::string& detail = "");

}  // namespace tessaray::cloud::layout
