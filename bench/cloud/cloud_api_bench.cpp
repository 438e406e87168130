// Benchmarks of the local cloud through its HTTP interface, server and client in one process.
// Peak memory is the process's maximum resident set size after the runs (server, client and the
// site held in memory together).
#include "cloud/crypto/hashing.hpp"
#include "cloud/server/test_cloud.hpp"

#ifdef TESSARAY_HAVE_KMZ
#include "testdata/generator/synthetic_site.hpp"
#endif

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <sys/resource.h>

using namespace tessaray::cloud;
using nlohmann::json;
using testkit::path_of;
using testkit::TestCloud;

namespace {

// Linux gives ru_maxrss in kilobytes, so 1024 turns it into MB. The value is a high-water mark
// that never falls: a benchmark run later in the same process reports at least the peak of those
// before it.
double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// One cloud with one signed-in user. Each benchmark builds its own before its timed loop, so
// projects from one never show up in the other's list.
struct Session {
  TestCloud cloud;
  httplib::Headers auth;
  Session() {
    const auto user = cloud.add_user("bench@example.com");
    auth = TestCloud::bearer(cloud.token_for(user));
  }

  // Unwraps the "data" member of an answer. No answer, or a status of 300 and above, throws and so
  // ends the run instead of timing failures.
  json data(const httplib::Result& r) {
    if (!r || r->status >= 300)
      throw std::runtime_error("request failed: " + (r ? r->body : std::string("no answer")));
    return json::parse(r->body)["data"];
  }

  // Upload address, PUT and create; answers the project id.
  std::string import(const std::string& bytes, const std::string& name) {
    auto c = cloud.client();
    // The same hash goes into the upload request and the project request, tying the project to the
    // uploaded bytes.
    const auto sha = crypto::sha256_hex(bytes);
    const auto up =
        data(c.Post("/v2/blobs/kmz-upload-url", auth,
                    json({{"kmzSha256", sha}, {"kmzSize", bytes.size()}}).dump(), "application/json"));
    if (c.Put(path_of(up["uploadUrl"]), bytes, "application/vnd.google-earth.kmz")->status != 200)
      throw std::runtime_error("upload failed");
    return data(c.Post("/v2/projects", auth,
                       json({{"name", name}, {"kmzBlobUrl", up["blobUrl"]}, {"kmzSha256", sha}}).dump(),
                       "application/json"))["id"];
  }
};

#ifdef TESSARAY_HAVE_KMZ
void BM_ImportAndParseFiftyPlotSite(benchmark::State& state) {
  Session s;
  const auto kml = tessaray::testdata::synthetic_kml({});
  std::size_t boundaries = 0;
  // The timed part is the whole round trip: hashing, upload, project creation and parsing, plus
  // reading the JSON answers on the client side.
  for (auto _ : state) {
    const auto id = s.import(kml, "Fifty plots");
    const auto parsed =
        s.data(s.cloud.client().Post("/v2/projects/" + id + "/parse-kmz", s.auth, "", "application/json"));
    boundaries = parsed["boundaries"].size();
  }
  state.counters["boundaries"] = static_cast<double>(boundaries);
  state.counters["kml_MB"] = static_cast<double>(kml.size()) / 1e6;
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ImportAndParseFiftyPlotSite)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

void BM_ListHundredProjects(benchmark::State& state) {
  Session s;
  // These bytes are no real KMZ; that is enough because import only uploads and creates, and
  // parse-kmz is not called here.
  const std::string bytes(4096, 'k');
  for (int i = 0; i < 100; ++i) s.import(bytes, "Project " + std::to_string(i));
  auto c = s.cloud.client();
  // One connection serves the repeated requests, so the loop measures listing rather than
  // connecting.
  c.set_keep_alive(true);
  for (auto _ : state) benchmark::DoNotOptimize(s.data(c.Get("/v2/projects", s.auth)).size());
  state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_ListHundredProjects)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  spdlog::set_level(spdlog::level::warn);  // no request log in the measurements
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
