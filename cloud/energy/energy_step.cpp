/*
 * Runs the energy step as one pass: it gathers the plots that yield a plant, places a common site
 * among them, simulates the weather series and formats the simulation as a result document and an
 * optional CSV.
 */
#include "cloud/energy/energy_step.hpp"

#include "cloud/energy/model.hpp"
#include "cloud/energy/quarter_hour_csv.hpp"
#include "cloud/energy/result.hpp"

namespace tessaray::cloud::energy {

std::expected<EnergyStepOutput, std::string> run_energy_step(const EnergyStepInput& in) {
  if (!in.weather || in.weather->hours.empty()) return std::unexpected("no weather data");
  const auto params = energy_params(in.params ? *in.params : nlohmann::json(nullptr));
  std::vector<PlotPlant> plots;
  for (const auto& p : in.plots) {
    if (!p.figures || !p.boundary) continue;
    if (auto plant = plot_plant(p.plot_index, *p.figures, *p.boundary,
                                in.params ? *in.params : nlohmann::json(nullptr)))
      plots.push_back(std::move(*plant));
  }
  // Also guards the divisions by `kwp` below, which would be 0/0 without plots.
  if (plots.empty()) return std::unexpected("no plot has capacity");

  // The sun is placed once for the plant, at the capacity-weighted middle of its plots.
  Site site;
  double kwp = 0;
  for (const auto& p : plots) {
    site.latitude_deg += p.latitude_deg * p.capacity_kwp;
    site.longitude_deg += p.longitude_deg * p.capacity_kwp;
    kwp += p.capacity_kwp;
  }
  // For example, 10 kWp at 50.0° and 30 kWp at 50.4° give 50.3°.
  site.latitude_deg /= kwp;
  site.longitude_deg /= kwp;
  site.elevation_m = in.weather->elevation_m.value_or(0.0);

  const auto sim = simulate(*in.weather, site, plots, params);
  EnergyStepOutput out;
  out.result = energy_result(sim, params, {in.irradiance_source, site, in.weather->file_type, plots});
  // When not requested, the CSV stays an empty string and the result is unaffected.
  if (in.quarter_hours) out.quarter_hour_csv = quarter_hour_csv(sim, year_1_kwh(sim, params));
  return out;
}

}  // namespace tessaray::cloud::energy
