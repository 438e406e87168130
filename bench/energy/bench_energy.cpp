// The whole energy step of a 1 GWp run: ten 100 MWp plots (fixed tilt and trackers) over a
// synthetic hourly year without beam/diffuse split (so the Erbs split runs too), the 25-year
// projection, the result document and the 35,040-row CSV.
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/energy/synthetic_year.hpp"
#include "cloud/energy/energy_step.hpp"

using namespace tessaray::cloud;
namespace bench = tessaray::bench;
using nlohmann::json;

namespace {

void BM_EnergyStep1GWp(benchmark::State& state) {
  const double lat = 26.2, lon = 73.1;
  const auto w = bench::synthetic_year(lat, lon);
  const json params = {
      {"design_type", "fixed_tilt"},
      {"module", {{"length", 2.38}, {"width", 1.13}, {"wattage", 580}, {"is_bifacial", true}}},
      {"energy", json::object()}};
  std::vector<json> figures, boundaries;
  for (int i = 0; i < 10; ++i) {
    const bool tracker = i % 2 == 1;
    figures.push_back({{"design_type", tracker ? "single_axis_tracker" : "fixed_tilt"},
                       {"total_capacity_mwp", 100.0},
                       {"tilt_angle_deg", tracker ? 55.0 : 23.0},
                       {"row_pitch_m", 9.5},
                       {"plant_ac_capacity_mw", 80.0}});
    const double x = lon + 0.02 * i;
    boundaries.push_back(
        {{"name", "Plot"}, {"coords", {{x, lat}, {x + 0.01, lat}, {x + 0.01, lat + 0.01}, {x, lat + 0.01}}}});
  }
  std::vector<energy::PlotInput> plots;
  for (int i = 0; i < 10; ++i)
    plots.push_back({i, &figures[static_cast<std::size_t>(i)], &boundaries[static_cast<std::size_t>(i)]});
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto out = energy::run_energy_step({&params, plots, &w, "manual"});
    bytes = out->quarter_hour_csv.size() + out->result.dump().size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EnergyStep1GWp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
