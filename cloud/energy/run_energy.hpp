// The energy step at a run's join: finds the run's weather (its copy of the project's file, or a
// typical year fetched for the site), runs the model, and stores the energy result and the
// 15-minute CSV beside the layout result. Without weather, or when anything fails, the run has
// no energy result; the failure is logged and the layout is unaffected.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/blob/object_store.hpp"
#include "cloud/energy/energy_step.hpp"
#include "cloud/weather/typical_year_source.hpp"

namespace tessaray::cloud::energy {

using weather::FetchedYear;
using weather::TypicalYearSource;

struct StoredEnergy {
  std::string result_key;
  nlohmann::json result;
  // The stored 15-minute CSV as an export entry: {kind "energy_15min_csv", key, contentType, sizeBytes}.
  nlohmann::json csv_export;
};

inline constexpr const char* energy_csv_kind = "energy_15min_csv";
// The stored objects, under the run's prefix.
inline constexpr const char* energy_result_name = "energy-result.json";
inline constexpr const char* energy_csv_name = "energy-15min.csv";

std::optional<StoredEnergy> store_run_energy(blob::ObjectStore& objects, const std::string& prefix,
                                             const nlohmann::json& params,
                                             const std::vector<PlotInput>& plots, TypicalYearSource* fetcher,
                                             const std::string& run_id);

}  // namespace tessaray::cloud::energy
