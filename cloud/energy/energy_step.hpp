// The energy step of a run: from the plots' layout figures, the run's parameters and a weather
// series to the energy result document and its 15-minute CSV.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/energy/energy_params.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::energy {

struct PlotInput {
  int plot_index;
  const nlohmann::json* figures;   // the plot's layout result, or at least its figures
  const nlohmann::json* boundary;  // the plot's site record
};

struct EnergyStepInput {
  const nlohmann::json* params;  // the run's checked layout parameters
  std::vector<PlotInput> plots;
  const weather::Series* weather;
  std::string irradiance_source;  // "pvgis", "nasa_power" or "manual"
  bool quarter_hours = true;      // make the 15-minute CSV (a sweep reads only the result's figures)
};

struct EnergyStepOutput {
  nlohmann::json result;
  std::string quarter_hour_csv;
};

std::expected<EnergyStepOutput, std::string> run_energy_step(const EnergyStepInput& input);

// The figures of a plot's layout result that the energy step reads; small enough to keep beside
// each plot's result so that the join need not parse the whole result again.
inline constexpr const char* plot_figure_members[] = {"design_type", "total_capacity_mwp", "tilt_angle_deg",
                                                      "row_pitch_m", "plant_ac_capacity_mw"};

}  // namespace tessaray::cloud::energy
