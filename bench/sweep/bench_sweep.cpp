// A sweep of 100 variants of the engine's 100 MWp benchmark plot (ten row spacings by ten tilts,
// fixed tables with the cable calculation), each with the energy step over an hourly year, on
// one thread per core: what `tessaray-cloud sweep` does once the inputs are read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <thread>

#include "bench/energy/synthetic_year.hpp"
#include "bench/layout/gigawatt_site.hpp"
#include "cloud/sweep/sweep.hpp"

namespace {

using nlohmann::json;
using namespace tessaray::cloud::sweep;

void BM_Sweep100Variants100MWp(benchmark::State& state) {
  const json boundaries = json::array({tessaray::bench::plot_100mwp(0, 1)});
  json base = tessaray::bench::params(true);
  base["energy"] = {{"inverter_pnom_kw", 300}};
  const auto variants =
      make_variants(base, {*parse_vary("row_spacing=8:12.5:0.5"), *parse_vary("tilt_angle=15:33:2")});
  if (!variants || variants->size() != 100) {
    state.SkipWithError(variants ? "not 100 variants" : variants.error().c_str());
    return;
  }
  const auto weather = tessaray::bench::synthetic_year(25.0, 72.0);
  SweepOptions options;
  options.weather = &weather;
  std::vector<VariantOutcome> outcomes;
  for (auto _ : state) outcomes = run_sweep(boundaries, *variants, options);
  double least = 1e9, most = 0, done = 0;
  for (const auto& o : outcomes)
    if (o.figures && o.figures->year_1_energy_kwh) {
      ++done;
      least = std::min(least, o.figures->mwp_dc);
      most = std::max(most, o.figures->mwp_dc);
    }
  state.counters["variants_done"] = done;
  state.counters["MWp_least"] = least;
  state.counters["MWp_most"] = most;
  state.counters["threads"] = sweep_threads(0, variants->size());
}
BENCHMARK(BM_Sweep100Variants100MWp)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
