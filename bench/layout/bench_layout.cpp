// Layout engine benchmarks: a 100 MWp fixed-tilt plot (about 3,000 tables) and a 1 GWp site of ten
// plots, with the cable calculation on and off; and the phases of one 100 MWp plot, to show where
// the time goes. Peak memory is the process's peak resident set (run one benchmark per process
// with --benchmark_filter to read it per case).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <ctime>
#include <map>
#include <cmath>
#include <numbers>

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

json lonlat(double lon0, double lat0, std::initializer_list<std::pair<double, double>> metres) {
  const double k = std::cos(lat0 * std::numbers::pi / 180);
  json ring = json::array();
  for (auto [x, y] : metres) ring.push_back({lon0 + x / (111320.0 * k), lat0 + y / 110574.0});
  return ring;
}

// About 100 MWp of fixed tables at 25° N: an irregular plot of ~1 km² with a pond, a building and
// a power line, shifted east by `dx` metres for the plots of a larger site.
json plot_100mwp(double dx, int n) {
  const double lon = 72.0, lat = 25.0;
  auto at = [&](double x, double y) { return std::pair(0.84 * x + dx, 0.84 * y); };
  return {{"name", "Plot " + std::to_string(n)},
          {"coords", lonlat(lon, lat, {at(0, 0), at(1150, -40), at(1220, 620), at(900, 980), at(80, 900), at(-60, 450)})},
          {"obstacles", {lonlat(lon, lat, {at(300, 300), at(380, 300), at(380, 360), at(300, 360)})}},
          {"water_obstacles", {lonlat(lon, lat, {at(700, 500), at(820, 480), at(860, 600), at(760, 660), at(690, 600)})}},
          {"line_obstructions", {lonlat(lon, lat, {at(-100, 200), at(1300, 700)})}}};
}

json params(bool cables) {
  json p = json::parse(R"({
    "design_type": "fixed_tilt", "tilt_angle": null, "row_spacing": null, "gcr": null,
    "perimeter_road_width": 6,
    "module": {"length": 2.38, "width": 1.13, "wattage": 580},
    "table": {"modules_in_row": 28, "rows_per_table": 2, "orientation": "portrait"},
    "table_gap_ew": 1, "table_gap_ns": 0, "max_strings_per_inverter": 20,
    "design_mode": "string_inverter", "max_smb_per_central_inv": 10, "enable_cable_calc": false,
    "ac_termination_allowance_m": 4, "dc_per_string_allowance_m": 10, "optimize_placement": true
  })");
  p["enable_cable_calc"] = cables;
  return p;
}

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
BENCHMARK(BM_Plot100MWp)->ArgName("cables")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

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
BENCHMARK(BM_Site1GWp)->ArgName("cables")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->MeasureProcessCPUTime();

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
    const int blocks = std::max(1, static_cast<int>(std::lround(plant.tables.size() * shape.modules * 0.58 / 1000 / 18)));
    assign_blocks(plant.tables, blocks);
    plant.icrs = *place_icrs(geos, area, plant.tables, blocks, shape, s, cancel);
    lap("3_icrs");
    plant.central_inverters = place_inverters(geos, area, plant, p, s, 1.0, cancel);
    lap("4_inverters");
    route_cables(plant, p, 1.0, shape.gap_m, cancel);
    lap("5_cables");
    place_arresters(geos, area, plant, p.la_radius, s, cancel);
    lap("6_arresters");
    const json doc = layout_document(plant, {"Plot", false, false, area.total_area_m2, area.buildable_area_m2, shape}, p, utm, s);
    lap("7_document");
    benchmark::DoNotOptimize(doc.size());
  }
  for (const auto& [name, total] : ms) state.counters[name + "_ms"] = total / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Phases100MWp)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
