// The exports of the engine's 1 GWp benchmark site (ten plots of about 100 MWp, cables on: about
// 30,000 tables and 60,000 DC cable runs): the drawing read from the plots' stored results, each
// writer alone, and all of it together as the join does it. CPU time of the process; the peak
// memory counter is the growth of the resident set over the layout already in memory (the peak
// is reset before each case).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/layout/gigawatt_site.hpp"
#include "cloud/energy/design_temperatures.hpp"
#include "cloud/exports/dxf_writer.hpp"
#include "cloud/exports/export_files.hpp"
#include "cloud/exports/kmz_writer.hpp"
#include "cloud/exports/pdf_report.hpp"
#include "cloud/exports/quantities_files.hpp"
#include "cloud/layout/engine.hpp"
#include "cloud/layout/quantities.hpp"
#include "cloud/layout/string_sizing.hpp"
#include "cloud/runs/join.hpp"
#include "cloud/weather/weather_csv.hpp"

namespace {

using nlohmann::json;
using namespace tessaray::cloud::exports;
namespace fs = std::filesystem;

struct Site {
  json boundaries = json::array();
  std::vector<std::string> results;  // each plot's result as stored (JSON text)
  json params = tessaray::bench::params(true);
};

const Site& site() {
  static const Site s = [] {
    Site s;
    const std::atomic<bool> no{false};
    for (int i = 0; i < 10; ++i) {
      s.boundaries.push_back(tessaray::bench::plot_100mwp(i * 1400.0, i + 1));
      auto r = tessaray::cloud::layout::compute_plot(s.boundaries.back(), s.params, no);
      if (!r) throw std::runtime_error(r.error());
      s.results.push_back(r->dump());
    }
    return s;
  }();
  return s;
}

// Reads each stored plot result, draws it and drops it, as the join does.
Drawing drawing_of(const Site& s) {
  DrawingBuilder builder(s.params);
  for (std::size_t i = 0; i < s.results.size(); ++i) {
    const json plot = json::parse(s.results[i]);
    builder.add({&s.boundaries[i], &plot});
  }
  return builder.finish();
}

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::atol(line.c_str() + std::string_view(field).size());
  return 0;
}

// Resets the peak resident set to the current one (Linux), so a case reports its own peak.
long reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS:");
}

fs::path scratch() {
  std::string pattern = (fs::temp_directory_path() / "bench-exports-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void finish(benchmark::State& state, long base_kb, const Drawing& d) {
  state.counters["peak_growth_MB"] = static_cast<double>(status_kb("VmHWM:") - base_kb) / 1024.0;
  state.counters["tables"] = static_cast<double>(d[Layer::tables].size());
  state.counters["dc_cables"] = static_cast<double>(d[Layer::dc_cables].size());
}

void BM_Drawing(benchmark::State& state) {
  const Site& s = site();
  const long base = reset_peak();
  Drawing d;
  for (auto _ : state) d = drawing_of(s);
  finish(state, base, d);
}

void BM_Dxf(benchmark::State& state) {
  const Drawing d = drawing_of(site());
  const fs::path dir = scratch();
  const long base = reset_peak();
  for (auto _ : state) write_dxf(d, {}, dir / "layout.dxf");
  state.counters["MB"] = static_cast<double>(fs::file_size(dir / "layout.dxf")) / 1e6;
  finish(state, base, d);
  fs::remove_all(dir);
}

void BM_Pdf(benchmark::State& state) {
  const Drawing d = drawing_of(site());
  const long base = reset_peak();
  std::string pdf;
  for (auto _ : state) pdf = write_pdf(d, {}, std::nullopt);
  state.counters["MB"] = static_cast<double>(pdf.size()) / 1e6;
  finish(state, base, d);
}

void BM_Kmz(benchmark::State& state) {
  const Drawing d = drawing_of(site());
  const long base = reset_peak();
  std::string kmz;
  for (auto _ : state) kmz = write_kmz(d, {});
  state.counters["MB"] = static_cast<double>(kmz.size()) / 1e6;
  finish(state, base, d);
}

// The bill of quantities of the site's plots, already parsed (the join parses them for the drawing).
tessaray::cloud::layout::BillOfQuantities bill_of(const Site& s, const std::vector<json>& plots) {
  tessaray::cloud::layout::BillOfQuantities bill;
  for (std::size_t i = 0; i < plots.size(); ++i)
    tessaray::cloud::layout::add_plot(
        bill,
        tessaray::cloud::layout::plot_quantities(static_cast<int>(i), s.boundaries[i], plots[i], s.params),
        plots[i]);
  return bill;
}

std::vector<json> parsed(const Site& s) {
  std::vector<json> out;
  for (const auto& r : s.results) out.push_back(json::parse(r));
  return out;
}

// An hourly year as a generic weather file: a clear-sky day shape scaled by season, temperatures
// swinging between night and afternoon.
std::string weather_csv() {
  std::string csv = "time,ghi,temperature,wind\n";
  for (int day = 0; day < 365; ++day)
    for (int h = 0; h < 24; ++h) {
      const double season = 0.8 + 0.2 * std::cos((day - 172) * 2 * 3.14159 / 365);
      const double ghi = h >= 6 && h <= 18 ? 1000 * season * std::sin((h - 6) * 3.14159 / 12) : 0;
      const double temp = 12 + 18 * season + 8 * std::sin((h - 9) * 3.14159 / 12);
      const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::year{2023} / 1 / 1} +
                                             std::chrono::days{day}};
      char line[96];
      std::snprintf(line, sizeof line, "2023-%02u-%02u %02d:00,%.1f,%.1f,2.5\n", unsigned(date.month()),
                    unsigned(date.day()), h, ghi, temp);
      csv += line;
    }
  return csv;
}

// What string sizing and the bill of quantities add to the join: the weather year read again, the
// design temperatures, the check put into each plot's stored text, and the quantities counted from
// the parsed plots.
void BM_QuantitiesAndStringSizing(benchmark::State& state) {
  const Site& s = site();
  const std::vector<json> plots = parsed(s);
  const std::string csv = weather_csv();
  std::vector<tessaray::cloud::energy::PlotInput> inputs;
  for (std::size_t i = 0; i < plots.size(); ++i)
    inputs.push_back({static_cast<int>(i), &plots[i], &s.boundaries[i]});
  json params = s.params;
  params["electrical"] = {{"module", {{"name", "Generic 580"}, {"voc_v", 52.1}, {"vmp_v", 43.71}}}};
  std::vector<std::string> texts = s.results;
  tessaray::cloud::layout::BillOfQuantities bill;
  for (auto _ : state) {
    state.PauseTiming();
    texts = s.results;  // fresh texts, as each join has
    state.ResumeTiming();
    const auto year = tessaray::cloud::weather::read_weather_csv(csv);
    tessaray::cloud::layout::DesignTemperatures t;
    if (year)
      if (const auto r = tessaray::cloud::energy::design_temperatures(*year, inputs, params))
        t = {r->min_ambient_c, r->max_cell_c, true};
    for (std::size_t i = 0; i < texts.size(); ++i)
      tessaray::cloud::runs::add_member(texts[i], "string_sizing",
                                        tessaray::cloud::layout::size_strings(
                                            tessaray::cloud::layout::string_sizing_input(params, plots[i], t))
                                            .dump());
    bill = bill_of(s, plots);
  }
  state.counters["lines"] = static_cast<double>(bill.plant.lines.size());
}

// The workbook of the site's bill.
void BM_Workbook(benchmark::State& state) {
  const Site& s = site();
  const auto bill = bill_of(s, parsed(s));
  const fs::path dir = scratch();
  for (auto _ : state) write_quantities_xlsx(bill, {}, dir / "bill.xlsx");
  state.counters["kB"] = static_cast<double>(fs::file_size(dir / "bill.xlsx")) / 1e3;
  fs::remove_all(dir);
}

// Everything the join does after the layout result: the drawing and the bill of quantities from
// the stored plots, then the files.
void BM_AllExports(benchmark::State& state) {
  const Site& s = site();
  const fs::path dir = scratch();
  const long base = reset_peak();
  Drawing d;
  for (auto _ : state) {
    d = drawing_of(s);
    const auto bill = bill_of(s, parsed(s));
    const std::vector<PlotSource> none;
    const auto files = write_files(d, ExportRequest{none, {}, nullptr, &bill}, dir);
    if (files.size() != formats.size()) state.SkipWithError("an export failed");
  }
  finish(state, base, d);
  fs::remove_all(dir);
}

BENCHMARK(BM_Drawing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Dxf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Kmz)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_QuantitiesAndStringSizing)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->Iterations(5);
BENCHMARK(BM_Workbook)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(5);
BENCHMARK(BM_AllExports)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
