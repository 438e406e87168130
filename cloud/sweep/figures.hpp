// The figures a sweep compares its variants by, from a variant's layout result document and its
// energy result: summed over the plots as the program's summary sums them.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

namespace tessaray::cloud::sweep {

struct VariantFigures {
  double mwp_dc = 0;
  double mw_ac = 0;      // 0 when the parameters give no inverter rating
  long long tables = 0;  // tables, or trackers
  double gcr = 0;        // collector width across the row ÷ row pitch, weighted by the plots' capacity
  std::optional<double> year_1_energy_kwh, specific_yield_kwh_per_kwp, performance_ratio;  // with weather
  double dc_cable_m = 0, ac_cable_m = 0;

  // Under the names of a run's variant record: mwpDc, mwAc, tables, gcr, year1EnergyKwh,
  // specificYieldKwhPerKwp, performanceRatio, dcCableM, acCableM (energy ones null without weather).
  nlohmann::json to_json() const;
};

// `document` is the layout result (one result per laid-out plot), `params` the checked
// parameters it was laid out with, `energy_result` the energy step's result (or null).
VariantFigures figures_of(const nlohmann::json& document, const nlohmann::json& params,
                          const nlohmann::json* energy_result);

}  // namespace tessaray::cloud::sweep
