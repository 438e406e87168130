// Layout engine benchmarks: a 100 MWp fixed-tilt plot (about 3,000 tables) and a 1 GWp site of ten
// plots, with the cable calculation on and off; and the phases of one 100 MWp plot, to show where
// the time goes. Peak memory is the process's peak resident set (run one benchmark per process
// with --benchmark_filter to read it per case).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <ctime>
#include <map>
#include <numbers>

#include "bench/layout/gigawatt_site.hpp"
#include "cloud/geo/geos.hpp"
#include "cloud/geo/utm.hpp"
#include "cloud/layout/arresters.hpp"
#include "cloud/layout/blocks.hpp"
#include "cloud/layout/cables.hpp"
#include "cloud/layout/document.hpp"
#include "cloud/layout/engine.hpp"
#include "cloud/layout/packing.hpp"
#include "cloud/layout/site.hpp"

namespace {

using nlohmann::json;
using namespace tessaray::cloud::layout;
using namespace tessaray::bench;

void report(benchmark::State& state, const json& plots) {
  double mwp = 0, tables = 0;
  for (const json& r : plots) {
    mwp += r["total_capacity_mwp"].get<double>();
    tables += static_cast<double>(r["placed_tables"].size());
  }
  state.counters["MWp"] = mwp;
  state.counters["tables"] = tables;
  double las = 0;
  for (const json& r : plots) las += r["num_las"].get<double>();
  state.counters["LAs"] = las;
  state.counters["json_MB"] = static_cast<double>(json(plots).dump().size()) / 1e6;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_Plot100MWp(benchmark::State& state) {
  const json site = plot_100mwp(0, 1), p = params(state.range(0) != 0);
  const std::atomic<bool> stop{false};
  json last;
  for (auto _ : state) {
    auto r = compute_plot(site, p, stop);
    if (!r) state.SkipWithError(r.error().c_str());
    last = std::move(*r);
  }
  report(state, json::array({last}));
}
BENCHMARK(BM_Plot100MWp)
    ->ArgName("cables")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

void BM_Site1GWp(benchmark::State& state) {
  std::vector<json> sites;
  for (int i = 0; i < 10; ++i) sites.push_back(plot_100mwp(i * 1400.0, i + 1));
  const json p = params(state.range(0) != 0);
  const std::atomic<bool> stop{false};
  json doc;
  for (auto _ : state) {
    doc = json::array();
    for (const json& site : sites) {
      auto r = compute_plot(site, p, stop);
      if (!r) state.SkipWithError(r.error().c_str());
      doc.push_back(std::move(*r));
    }
  }
  report(state, doc);
}
BENCHMARK(BM_Site1GWp)
    ->ArgName("cables")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->MeasureProcessCPUTime();

// The engine's steps one by one on the 100 MWp plot (cables on), each as its own counter in ms.
void BM_Phases100MWp(benchmark::State& state) {
  // Thread CPU time: the machine may be shared, and wall time would count the waits.
  auto cpu_ms = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
  };
  const json site = plot_100mwp(0, 1), raw = params(true);
  const Params p = *read_params(raw);
  const EngineSettings s;
  const Cancel cancel(nullptr);
  std::map<std::string, double> ms;
  for (auto _ : state) {
    double t = cpu_ms();
    auto lap = [&](const char* name) {
      const double now = cpu_ms();
      ms[name] += now - t;
      t = now;
    };
    const PlotInput plot = *read_plot(site);
    const auto c = plot.centre();
    const tessaray::cloud::geo::UtmProjection utm(c.x, c.y);
    const TableShape shape = *table_shape(p, c.y, s);
    tessaray::cloud::geo::Geos geos;
    Site area = *build_site(geos, utm, plot, p.perimeter_road_width, false, s);
    lap("1_site");
    Plant plant;
    plant.tables = pack_tables(BandIndex(geos.polygons(area.buildable.get())), shape, true, cancel);
    lap("2_pack");
    const int blocks =
        std::max(1, static_cast<int>(std::lround(plant.tables.size() * shape.modules * 0.58 / 1000 / 18)));
    assign_blocks(plant.tables, blocks);
    plant.icrs = *place_icrs(geos, area, plant.tables, blocks, shape, s, cancel);
    lap("3_icrs");
    plant.central_inverters = place_inverters(geos, area, plant, p, s, 1.0, cancel);
    lap("4_inverters");
    route_cables(plant, p, 1.0, shape.gap_m, cancel);
    lap("5_cables");
    place_arresters(geos, area, plant, p.la_radius, s, cancel);
    lap("6_arresters");
    const json doc = layout_document(
        plant, {"Plot", false, false, area.total_area_m2, area.buildable_area_m2, shape}, p, utm, s);
    lap("7_document");
    benchmark::DoNotOptimize(doc.size());
  }
  for (const auto& [name, total] : ms)
    state.counters[name + "_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Phases100MWp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
