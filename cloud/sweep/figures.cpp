/*
 * Reduces one variant's layout and energy results to the figures a sweep's table compares. A
 * single pass over the plots feeds the shared plant summary for capacity, tables and cables, and
 * gathers a capacity-weighted ground coverage ratio beside it. Energy values are read from their
 * own result, and one that is absent stays an empty optional that to_json writes as null.
 */
#include "cloud/sweep/figures.hpp"

#include "cloud/energy/plant.hpp"
#include "cloud/exports/summary.hpp"

namespace tessaray::cloud::sweep {
namespace {

using nlohmann::json;

// A null result, a result that is no object, a missing key and a non-number all give nullopt, so
// absent energy is not mistaken for 0.
std::optional<double> energy_number(const json* result, const char* key) {
  if (!result || !result->is_object()) return std::nullopt;
  const auto it = result->find(key);
  if (it == result->end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

json optional(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }

}  // namespace

VariantFigures figures_of(const json& document, const json& params, const json* energy_result) {
  exports::PlantSummary summary;
  double weighted_gcr = 0, weights = 0;
  for (const json& plot : document) {
    summary.add(plot);
    // value() throws on anything but an object.
    if (!plot.is_object()) continue;
    const double mwp = plot.value("total_capacity_mwp", 0.0);
    // The geometry the energy model shades the rows with.
    const auto rows =
        energy::row_geometry(plot.value("design_type", "") == "single_axis_tracker",
                             plot.value("tilt_angle_deg", 0.0), plot.value("row_pitch_m", 0.0), params);
    // Plots of 2 MWp at 0.5 and 1 MWp at 0.2 give (1.0 + 0.2) / 3 = 0.4.
    weighted_gcr += rows.gcr() * mwp;
    weights += mwp;
  }
  VariantFigures f;
  f.mwp_dc = summary.total_mwp;
  f.mw_ac = summary.plant_ac_mw;
  f.tables = summary.total_tables;
  // Without capacity to weigh by, 0 stands in for 0 / 0.
  f.gcr = weights > 0 ? weighted_gcr / weights : 0;
  f.dc_cable_m = summary.dc_cable_m;
  f.ac_cable_m = summary.ac_cable_m;
  f.year_1_energy_kwh = energy_number(energy_result, "year_1_energy_kwh");
  f.specific_yield_kwh_per_kwp = energy_number(energy_result, "annual_specific_yield_kwh_kwp");
  f.performance_ratio = energy_number(energy_result, "performance_ratio");
  return f;
}

json VariantFigures::to_json() const {
  return {{"mwpDc", mwp_dc},
          {"mwAc", mw_ac},
          {"tables", tables},
          {"gcr", gcr},
          {"year1EnergyKwh", optional(year_1_energy_kwh)},
          {"specificYieldKwhPerKwp", optional(specific_yield_kwh_per_kwp)},
          {"performanceRatio", optional(performance_ratio)},
          {"dcCableM", dc_cable_m},
          {"acCableM", ac_cable_m}};
}

}  // namespace tessaray::cloud::sweep
