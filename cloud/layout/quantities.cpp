/*
 * Turns one plot's layout result into bill lines and adds plots up into a plant total.
 * plot_quantities takes most values from the result, but works out piles from the table shape and
 * fence and road from the boundary. add_plot then merges lines whose item, detail and unit texts
 * are equal, so the formatted detail acts as a key: changing its wording or precision changes what
 * is summed together. quantity looks values up by the same texts.
 */
#include "cloud/layout/quantities.hpp"

#include <fmt/format.h>

#include <cmath>
#include <map>

#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/layout/site.hpp"
#include "cloud/layout/table_shape.hpp"

namespace tessaray::cloud::layout {
namespace {

using nlohmann::json;

// A missing, null or non-numeric member reads as 0, so a bill line can show 0 where the result has
// no figure.
double number(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_number() ? it->get<double>() : 0.0;
}

std::size_t size_of(const json& o, const char* key) {
  const auto it = o.find(key);
  return it != o.end() && it->is_array() ? it->size() : 0;
}

// The index counts from 0: index 0 with the name "North" gives Plot 1 "North", while a boundary
// named "Plot 1" does not get its name repeated.
std::string plot_name(int index, const json& boundary) {
  std::string label = "Plot " + std::to_string(index + 1);
  const std::string name = boundary.is_object() ? boundary.value("name", std::string()) : std::string();
  if (!name.empty() && name != label) label += " \"" + name + "\"";
  return label;
}

// Returns an empty string when the section, the part or its name is absent; callers then put their
// own text in its place.
std::string electrical_name(const json& params, const char* part) {
  if (!params.contains("electrical") || !params["electrical"].is_object()) return "";
  const json& e = params["electrical"];
  if (!e.contains(part) || !e[part].is_object()) return "";
  return e[part].value("name", std::string());
}

// The perimeter of the boundary and the area of the perimeter road along it, in metres.
struct Perimeter {
  double fence_m = 0, road_m2 = 0;
};

// Projects the boundary to metres around its own centre, then takes the road as the plot area less
// the area left after insetting by the road width. A 100 × 50 m plot with a 6 m road keeps 88 × 38
// m inside, so the road is 5000 - 3344 = 1656 m². An unreadable boundary gives zeros.
Perimeter perimeter(const json& boundary, double road_width_m) {
  const auto plot = read_plot(boundary);
  if (!plot) return {};
  const geo::XY centre = plot->centre();
  const geo::UtmProjection utm(centre.x, centre.y);
  geo::Ring ring = utm.forward(plot->coords);
  if (ring.size() < 3) return {};
  // A polygon ring has to end on its first point, and the closing side has to count in the fence
  // length.
  if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) ring.push_back(ring.front());
  geo::Geos geos;
  const auto shape = geos.polygon(ring);
  Perimeter out;
  out.fence_m = geos.length(shape.get());
  if (road_width_m > 0) {
    const double area = geos.area(shape.get());
    const auto inset = geos.buffer(shape.get(), -road_width_m);
    // A plot too narrow for the inset leaves nothing inside, so its whole area counts as road.
    out.road_m2 = area - (geos.is_empty(inset.get()) ? 0.0 : geos.area(inset.get()));
  }
  return out;
}

}  // namespace

// Needs raw_params beside the typed Params because the module and inverter names are not part of
// Params. When the params cannot be read, the result has its index and name but no lines.
PlotQuantities plot_quantities(int plot_index, const json& boundary, const json& plot, const json& raw_params,
                               const EngineSettings& settings) {
  PlotQuantities q{plot_index, plot_name(plot_index, boundary), {}};
  auto add = [&](std::string item, std::string detail, std::string unit, double value, int decimals) {
    q.lines.push_back({std::move(item), std::move(detail), std::move(unit), value, decimals});
  };
  const auto params = read_params(raw_params);
  if (!params) return q;
  const Params& p = *params;

  add("Capacity", "DC", "MWp", number(plot, "total_capacity_mwp"), 3);

  // Modules, by file or by size.
  std::string module = electrical_name(raw_params, "module");
  if (module.empty())
    module = fmt::format("{:g} Wp, {:.3g} × {:.3g} m", p.module.wattage, p.module.length, p.module.width);
  add("Modules", module, "pcs", number(plot, "total_modules"), 0);

  // Tables or trackers by size, and the piles under them.
  const auto plot_record = read_plot(boundary);
  const geo::XY centre = plot_record ? plot_record->centre() : geo::XY{0, 0};
  const auto shape = table_shape(p, centre.y, settings);
  // Ordered by module count, so the lines run from the smallest table to the largest. Tables
  // without a numeric count are gathered under 0.
  std::map<long long, long long> by_size;
  if (const auto it = plot.find("placed_tables"); it != plot.end() && it->is_array())
    for (const json& t : *it) ++by_size[static_cast<long long>(number(t, "modules"))];
  long long piles = 0;
  for (const auto& [modules, count] : by_size) {
    std::string size;
    if (p.tracker)
      size = fmt::format("{} modules", modules);
    else if (shape && modules == shape->modules)
      size = fmt::format("{} × {} modules", p.modules_in_row, p.rows_per_table);
    else
      size = fmt::format("{} modules", modules);
    add(p.tracker ? "Trackers" : "Tables", size, "pcs", static_cast<double>(count), 0);
    if (shape && shape->modules > 0) {
      // Scales the full table's length by the share of modules: 28 modules of a 56-module shape
      // take half the length.
      const double length = shape->along_m * static_cast<double>(modules) / shape->modules;
      const double spacing = p.tracker ? tracker_post_spacing_m : fixed_post_spacing_m;
      // Posts stand at both ends, hence the + 1: at a spacing of 4 m, 12 m takes 4 posts and 13 m
      // takes 5. The 1e-9 keeps rounding noise in an exact quotient from adding a post.
      const long long per_line = static_cast<long long>(std::ceil(length / spacing - 1e-9)) + 1;
      // Trackers stand on one line of posts and fixed tables on two, as the detail text below also
      // says.
      piles += count * per_line * (p.tracker ? 1 : 2);
    }
  }
  add("Piles (estimated)",
      fmt::format("{} line{} of posts at most {:g} m apart", p.tracker ? 1 : 2, p.tracker ? "" : "s",
                  p.tracker ? tracker_post_spacing_m : fixed_post_spacing_m),
      "pcs", static_cast<double>(piles), 0);

  // Cables by section, when they were calculated: as drawn, and with the allowances the
  // parameters add to each run.
  const std::size_t dc_runs = size_of(plot, "dc_cable_runs");
  const std::size_t ac_runs = size_of(plot, "ac_cable_runs");
  // Without any runs the cable and trench lines are left out altogether, not listed as 0.
  if (dc_runs + ac_runs > 0) {
    const double dc = number(plot, "total_dc_cable_m"), ac = number(plot, "total_ac_cable_m");
    const std::string dc_section = p.central ? "table → combiner box" : "table → inverter";
    const std::string ac_item = p.central ? "DC cable" : "AC cable";
    const std::string ac_section = p.central ? "combiner box → ICR" : "inverter → ICR";
    // The total already holds the allowance for each run, so it is taken off here: 1200 m over 50
    // runs at 10 m each is 700 m as drawn.
    add("DC string cable", dc_section + ", as drawn", "m",
        dc - static_cast<double>(dc_runs) * p.dc_per_string_allowance_m, 1);
    add("DC string cable", fmt::format("{}, with {:g} m per string", dc_section, p.dc_per_string_allowance_m),
        "m", dc, 1);
    add(ac_item, ac_section + ", as drawn", "m",
        ac - static_cast<double>(ac_runs) * p.ac_termination_allowance_m, 1);
    add(ac_item, fmt::format("{}, with {:g} m per run", ac_section, p.ac_termination_allowance_m), "m", ac,
        1);
    add("Cable trench", "", "m", number(plot, "total_ac_cable_trench_m"), 1);
  }

  // Inverters by model.
  std::string inverter = electrical_name(raw_params, "inverter");
  if (inverter.empty()) inverter = "model not chosen";
  if (p.central) {
    // In a central design the string inverter count of the result stands for combiner boxes.
    add("String combiner boxes", "", "pcs", number(plot, "num_string_inverters"), 0);
    add("Central inverters", inverter, "pcs", number(plot, "num_central_inverters"), 0);
  } else {
    add("String inverters", inverter, "pcs", number(plot, "num_string_inverters"), 0);
  }
  add("ICRs", "inverter control rooms", "pcs", static_cast<double>(size_of(plot, "placed_icrs")), 0);
  add("Lightning arresters", "", "pcs", number(plot, "num_las"), 0);

  // The plot itself.
  const Perimeter edge = perimeter(boundary, p.perimeter_road_width);
  add("Perimeter fence", "", "m", edge.fence_m, 1);
  add("Perimeter road", fmt::format("{:g} m wide", p.perimeter_road_width), "m²", edge.road_m2, 1);
  add("Plot area", "", "m²", number(plot, "total_area_m2"), 1);
  add("Buildable area", "", "m²", number(plot, "buildable_area_m2"), 1);
  add("Used area", "", "m²", number(plot, "net_layout_area_m2"), 1);
  return q;
}

// Call once per plot. String sizing comes from the first plot that has a value for it, and plant
// lines keep the order in which they first appear.
void add_plot(BillOfQuantities& bill, PlotQuantities plot, const json& plot_result) {
  bill.plant.name = "Plant";
  if (bill.string_sizing.is_null() && plot_result.is_object())
    if (const auto it = plot_result.find("string_sizing"); it != plot_result.end()) bill.string_sizing = *it;
  for (const QuantityLine& line : plot.lines) {
    bool found = false;
    for (QuantityLine& sum : bill.plant.lines)
      if (sum.item == line.item && sum.detail == line.detail && sum.unit == line.unit) {
        sum.value += line.value;
        found = true;
        break;
      }
    if (!found) bill.plant.lines.push_back(line);
  }
  // Comes last because the loop above still reads the lines that are moved away here.
  bill.plots.push_back(std::move(plot));
}

// An empty detail sums every line of the item. Cable items are listed both as drawn and with
// allowances, so they need a detail to avoid adding the same cable twice. No match gives 0.
double quantity(const PlotQuantities& q, const std::string& item, const std::string& detail) {
  double sum = 0;
  for (const QuantityLine& line : q.lines)
    if (line.item == item && (detail.empty() || line.detail == detail)) sum += line.value;
  return sum;
}

}  // namespace tessaray::cloud::layout
