// Time and memory of reading site files: a generated KMZ of 50 plots with 2,000 obstacle rings
// (and one four times larger), and the refusal of the bomb fixtures (build*/testdata/).
//
// Memory: each case is also run once in a forked child; "peak_MB" is the child's peak resident
// size while the case ran and "extra_MB" what the case added to the resident size it started with.
// Times: read the CPU column on a busy machine.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "cloud/kmz/kmz.hpp"
#include "cloud/kmz/zip_writer.hpp"
#include "testdata/generator/synthetic_site.hpp"

namespace {

using tessaray::cloud::kmz::parse_and_validate;

// Resident sizes of this process, in MB, from /proc: now and at its high-water mark.
double status_mb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field)) return std::stod(line.substr(std::strlen(field))) / 1024.0;  // kB
  return 0;
}

struct Memory {
  double peak_mb = 0;   // high-water mark of the resident size while the case ran
  double extra_mb = 0;  // what the case added to the resident size it started with
};

// Runs `work` once in a child process, whose high-water mark is reset first (clear_refs 5), so
// that the peak belongs to this case alone.
Memory measure(const std::function<void()>& work) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    { std::ofstream("/proc/self/clear_refs") << "5"; }
    const double before = status_mb("VmRSS:");
    work();
    const Memory m{status_mb("VmHWM:"), status_mb("VmHWM:") - before};
    const ssize_t written = write(fds[1], &m, sizeof m);
    _exit(written == static_cast<ssize_t>(sizeof m) ? 0 : 1);
  }
  close(fds[1]);
  Memory m;
  if (child < 0 || read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = {};
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return m;
}

const std::vector<std::byte>& synthetic_kmz(int plots) {
  static std::map<int, std::vector<std::byte>> cache;
  auto& kmz = cache[plots];
  if (kmz.empty()) {
    tessaray::testdata::SyntheticSite site;
    site.plots = plots;
    site.obstacles = 40 * plots;
    kmz = tessaray::cloud::kmz::write_zip({{"doc.kml", tessaray::testdata::synthetic_kml(site)}});
  }
  return kmz;
}

std::vector<std::byte> fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_FIXTURES) + "/" + name, std::ios::binary);
  std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> out(raw.size());
  if (!raw.empty()) std::memcpy(out.data(), raw.data(), raw.size());
  return out;
}

void report(benchmark::State& state, std::span<const std::byte> bytes, bool expect_ok) {
  const Memory m = measure([&] { benchmark::DoNotOptimize(parse_and_validate(bytes)); });
  state.counters["file_kB"] = static_cast<double>(bytes.size()) / 1024.0;
  state.counters["peak_MB"] = m.peak_mb;
  state.counters["extra_MB"] = m.extra_mb;
  bool ok = true;
  for (auto _ : state) {
    auto r = parse_and_validate(bytes);
    ok = r.has_value();
    benchmark::DoNotOptimize(r);
  }
  if (ok != expect_ok) state.SkipWithError(expect_ok ? "the site was refused" : "the file was accepted");
}

void BM_ParseSite(benchmark::State& state) {
  const int plots = static_cast<int>(state.range(0));
  const auto& kmz = synthetic_kmz(plots);
  state.counters["obstacle_rings"] = 40.0 * plots;
  report(state, kmz, true);
}
BENCHMARK(BM_ParseSite)->Arg(50)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_RefuseFixture(benchmark::State& state, const char* name) {
  const auto bytes = fixture(name);
  if (bytes.empty()) {
    state.SkipWithError("fixture missing: build the target tessaray_fixtures");
    for (auto _ : state) {
    }
    return;
  }
  report(state, bytes, false);
}
BENCHMARK_CAPTURE(BM_RefuseFixture, zip_bomb, "zip-bomb.kmz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseFixture, zip_bomb_lying_header, "zip-bomb-lying-header.kmz")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseFixture, entity_bomb, "entity-bomb.kmz")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RefuseFixture, over_50MB, "over-50MB.kmz")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
