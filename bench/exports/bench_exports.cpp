// The exports of the engine's 1 GWp benchmark site (ten plots of about 100 MWp, cables on: about
// 30,000 tables and 60,000 DC cable runs): the drawing read from the plots' stored results, each
// writer alone, and all of it together as the join does it. CPU time of the process; the peak
// memory counter is the growth of the resident set over the layout already in memory (the peak
// is reset before each case).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/layout/gigawatt_site.hpp"
#include "cloud/exports/dxf_writer.hpp"
#include "cloud/exports/export_files.hpp"
#include "cloud/exports/kmz_writer.hpp"
#include "cloud/exports/pdf_report.hpp"
#include "cloud/layout/engine.hpp"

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

// Everything the join does after the layout result: the drawing from the stored plots, then the
// three files.
void BM_AllExports(benchmark::State& state) {
  const Site& s = site();
  const fs::path dir = scratch();
  const long base = reset_peak();
  Drawing d;
  for (auto _ : state) {
    d = drawing_of(s);
    const std::vector<PlotSource> none;
    const auto files = write_files(d, ExportRequest{none, {}, nullptr}, dir);
    if (files.size() != formats.size()) state.SkipWithError("an export failed");
  }
  finish(state, base, d);
  fs::remove_all(dir);
}

BENCHMARK(BM_Drawing)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Dxf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Pdf)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_Kmz)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);
BENCHMARK(BM_AllExports)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
