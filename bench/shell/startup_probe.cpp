// Starts the window host several times and reports, per run and as the median, the time from
// process start to the page's load event and the shell process's resident memory once loaded.
//   shell_startup_probe [runs]      (needs a display: run it through xvfb-run)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <thread>

#include "lib/testing/child_process.hpp"

namespace fs = std::filesystem;
using namespace std::chrono;

int main(int argc, char** argv) {
  // Without an argument there are 5 runs; "0" or text that is no number becomes 0 in atoi and is
  // raised to 1, so the medians below have at least one value.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // The process id keeps probes running side by side out of each other's directories.
  fs::path home = fs::temp_directory_path() / ("tx-bench-" + std::to_string(::getpid()));
  std::map<std::string, std::string> env = {{"HOME", home.string()},
                                            {"XDG_CONFIG_HOME", (home / "config").string()},
                                            {"XDG_DATA_HOME", (home / "data").string()},
                                            {"XDG_CACHE_HOME", (home / "cache").string()},
                                            {"TESSARAY_LOG", "info"},
                                            {"TESSARAY_LOG_STYLE", "never"},
                                            {"TESSARAY_BROWSER_HOST", ""},
                                            {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}};
  if (::geteuid() == 0) env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";

  std::vector<double> load_ms;
  std::vector<long> rss_kb;
  // Only the match matters: the captured milliseconds are the shell's own figure, while the
  // reported time comes from this probe's clock.
  const std::regex loaded(R"(page loaded: tessaray://\S+ \((\d+) ms after start\))");
  for (int i = 0; i < runs; ++i) {
    // Wiping the home before each run makes each one a first start, with no cache or settings left
    // from the run before.
    fs::remove_all(home);
    fs::create_directories(home);
    // Taken before the child is created, so the time includes launching the process.
    auto start = steady_clock::now();
    tessaray::testing::ChildProcess shell(TESSARAY_EXE, env);
    std::optional<double> ms;
    while (!ms) {
      // The 60 seconds apply to each line, not to the whole start; a wait that yields no line ends
      // the run as failed.
      auto line = shell.next_line(seconds(60));
      if (!line) break;
      std::smatch m;
      if (std::regex_search(*line, m, loaded))
        ms = duration<double, std::milli>(steady_clock::now() - start).count();
    }
    if (!ms) {
      std::fprintf(stderr, "run %d: the page did not load\n", i + 1);
      return 1;
    }
    std::this_thread::sleep_for(milliseconds(500));  // let the first script run settle
    // Must be read while the shell is still running, hence before stop.
    long kb = shell.resident_kb();
    shell.stop();
    load_ms.push_back(*ms);
    rss_kb.push_back(kb);
    std::printf("run %d: load %.0f ms, shell resident %ld kB\n", i + 1, *ms, kb);
  }
  fs::remove_all(home);
  // Sorting puts the minimum first and the maximum last. The median is element size / 2: index 2
  // of 5 runs, and also of 4, the upper of the middle two.
  std::ranges::sort(load_ms);
  std::ranges::sort(rss_kb);
  std::printf("shell start to page load: median %.0f ms (min %.0f, max %.0f) over %d runs\n",
              load_ms[load_ms.size() / 2], load_ms.front(), load_ms.back(), runs);
  std::printf("shell resident memory after load: median %.1f MiB\n", rss_kb[rss_kb.size() / 2] / 1024.0);
  return 0;
}
