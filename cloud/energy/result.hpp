// The energy result document of a run, from the hourly simulation: year 1 with its first-year
// degradation, the lifetime projection, the exceedance values, monthly figures, PR and CUF.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "cloud/energy/energy_params.hpp"
#include "cloud/energy/model.hpp"

namespace tessaray::cloud::energy {

// The standard normal quantile Φ⁻¹(p) for 0 < p < 1 (P. J. Acklam's rational approximation,
// refined by one Halley step; relative error below 1e-15).
double normal_quantile(double p);

struct ResultContext {
  std::string irradiance_source;  // "pvgis", "nasa_power" or "manual"
  Site site;
  std::string weather_file_type;
  std::vector<PlotPlant> plots;
};

// Members: plant_capacity_kwp, irradiance_source, annual_specific_yield_kwh_kwp,
// year_1_energy_kwh, lifetime_energy_kwh, p50/p75/p90_year_1_kwh (at the three exceedance
// levels of the parameters, in their order), cuf_pct (against the DC capacity), performance_ratio
// (year-1 AC energy ÷ (front plane-of-array irradiation × DC capacity)), monthly (12 entries with
// energy_mwh and pr_pct), yearly_25yr (MWh, plant_lifetime_years entries), site,
// per_plot_capacity_kwp, details of the losses and the loss chain (loss_chain.hpp) whose last
// step is the year-1 energy.
nlohmann::json energy_result(const Simulation& sim, const EnergyParams& params, const ResultContext& context);

// Year-1 energy: the typical year less the first-year degradation.
double year_1_kwh(const Simulation& sim, const EnergyParams& params);

}  // namespace tessaray::cloud::energy
