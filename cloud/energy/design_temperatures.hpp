// The two temperatures string sizing is designed for, from a run's weather year: the lowest
// ambient temperature while the sun is up (cells at sunrise sit at ambient, and their voltage is
// highest when they are coldest) and the highest cell temperature of the year, as the energy model
// computes it (Sandia cell temperature over the plane-of-array irradiance, front plus bifacial
// rear, with the run's mounting type and the hour's wind).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/blob/object_store.hpp"
#include "cloud/energy/energy_step.hpp"
#include "cloud/weather/typical_year_source.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace tessaray::cloud::energy {

struct DesignTemperatureReading {
  double min_ambient_c = 0;
  double max_cell_c = 0;
};

// From the weather series, for the mounting of the first plot that has capacity. Nothing when the
// series has no temperature column or no hour with the sun up.
std::optional<DesignTemperatureReading> design_temperatures(const weather::Series& weather,
                                                            const std::vector<PlotInput>& plots,
                                                            const nlohmann::json& params);

// The weather year a run's energy step uses: its copy of the project's file when it asks for it,
// else a typical year for the middle of its first plot (the source keeps the years it fetched,
// so asking again costs no download). Nothing when there is none.
std::optional<weather::Series> run_weather_year(blob::ObjectStore& objects, const nlohmann::json& params,
                                                const std::vector<PlotInput>& plots,
                                                weather::TypicalYearSource* typical_years);

}  // namespace tessaray::cloud::energy
