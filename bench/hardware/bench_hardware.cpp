// Time of reading parameter files: a module file grown to 4 KB (a longer angle-of-incidence
// profile, as real files carry) and an inverter file; the goal is well under 1 ms each.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "cloud/hardware/file_readers.hpp"

namespace {

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/hardware/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture with extra profile points before its last line, up to 4096 bytes.
std::string module_of_4kb() {
  auto text = fixture("bifacial-bom.PAN");
  const auto end = text.rfind("End of PVObject pvModule");
  std::string extra;
  for (int i = 0; text.size() + extra.size() < 4096; ++i)
    extra += "  Point_" + std::to_string(100 + i) + "=" + std::to_string(i) + ".0,0.98765,\n";
  text.insert(end, extra);
  text.resize(4096, '\n');
  return text;
}

void BM_ReadModuleFile4KB(benchmark::State& state) {
  const auto bytes = module_of_4kb();
  for (auto _ : state) benchmark::DoNotOptimize(tessaray::cloud::hardware::read_module_file(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadModuleFile4KB)->Unit(benchmark::kMicrosecond);

void BM_ReadModuleFileWindows1252(benchmark::State& state) {
  const auto bytes = fixture("monofacial-cp1252.PAN");
  for (auto _ : state) benchmark::DoNotOptimize(tessaray::cloud::hardware::read_module_file(bytes));
}
BENCHMARK(BM_ReadModuleFileWindows1252)->Unit(benchmark::kMicrosecond);

void BM_ReadInverterFile(benchmark::State& state) {
  const auto bytes = fixture("string-crlf.OND");
  for (auto _ : state) benchmark::DoNotOptimize(tessaray::cloud::hardware::read_inverter_file(bytes));
}
BENCHMARK(BM_ReadInverterFile)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
