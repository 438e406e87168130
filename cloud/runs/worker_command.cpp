// `tessaray-cloud worker`: computes the slices and joins of layout runs in a process of its own,
// beside a server (`serve --run-workers 0` leaves all of it to such workers) that shares its
// database and its object folder. It stops cleanly on SIGINT or SIGTERM, giving back the work it
// held; a worker that is killed leaves leases that others take up once they run out.
#include <spdlog/spdlog.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <set>

#include "cloud/crypto/secrets.hpp"
#include "cloud/runs/worker_pool.hpp"
#include "cloud/server/app.hpp"
#include "cloud/server/command.hpp"
#include "cloud/server/config.hpp"
#include "cloud/weather/online/typical_year_fetcher.hpp"

namespace tessaray::cloud::runs {
namespace {

const std::string worker_usage =
    "tessaray-cloud worker [--data DIR] [--database postgresql://...] [--blobs DIR | --objects s3://BUCKET"
    " --s3-endpoint URL [--s3-region REGION] [--s3-credentials FILE]] [--run-workers N]"
    " [--pvgis-url URL] [--nasa-power-url URL]";

// The flags a worker shares with `serve`, read the same way.
const std::set<std::string> shared_flags = {"--data",        "--database",       "--run-workers",
                                            "--pvgis-url",   "--nasa-power-url", "--objects",
                                            "--s3-endpoint", "--s3-region",      "--s3-credentials"};

int run_worker(const std::vector<std::string>& args) {
  auto config = server::default_config();
  std::optional<std::filesystem::path> blobs;  // the object folder, when not the data directory's
  std::vector<std::string> shared;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::cout << "usage: " << worker_usage << "\n";
      return 0;
    }
    const auto name = args[i].substr(0, args[i].find('='));
    if (name == "--blobs") {
      const auto value = args[i].size() > name.size() ? args[i].substr(name.size() + 1)
                         : i + 1 < args.size()        ? args[++i]
                                                      : std::string{};
      if (value.empty()) {
        std::cerr << "tessaray-cloud: --blobs needs a directory\nusage: " << worker_usage << "\n";
        return 2;
      }
      blobs = value;
      continue;
    }
    if (args[i].starts_with("--") && !shared_flags.contains(name)) {
      std::cerr << "tessaray-cloud: unknown option " << name << "\nusage: " << worker_usage << "\n";
      return 2;
    }
    shared.push_back(args[i]);
  }
  if (auto ok = server::apply_serve_flags(config, shared); !ok) {
    std::cerr << "tessaray-cloud: " << ok.error() << "\nusage: " << worker_usage << "\n";
    return 2;
  }

  // SIGINT and SIGTERM are taken by sigwait below, after the workers started.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  try {
    const server::DataDir dir(config.data_dir);
    const auto db = server::open_database(dir, config.database);
    // The worker signs no address; a folder store still wants the key it would sign with.
    const auto store = server::open_object_store(config, dir, *db, blobs ? *blobs : std::filesystem::path{});
    auto& objects = *store;
    const int workers = configured_workers(config.run_workers);
    WorkerPool executor(std::make_shared<RunStore>(*db), objects, workers,
                        weather::online::typical_year_source(config.pvgis_url, config.nasa_power_url,
                                                             dir.root / "weather-cache"),
                        owner_name("worker", true), config.run_lease);
    executor.start();
    spdlog::info("worker {}: {} run workers, leases of {} ms, database {}, objects in {}", executor.owner(),
                 workers, executor.lease_length().count(), db->description(),
                 !config.objects.empty() ? config.objects : (blobs ? *blobs : dir.objects()).string());
    std::printf("tessaray-cloud worker %s started\n", executor.owner().c_str());
    std::fflush(stdout);

    int sig = 0;
    sigwait(&set, &sig);
    spdlog::info("worker {}: stopping on signal {}", executor.owner(), sig);
    executor.stop();
    return 0;
  } catch (const std::exception& e) {
    spdlog::critical("worker failed: {}", e.what());
    return 1;
  }
}

const server::RegisterCommand registered("worker", worker_usage, run_worker);

}  // namespace
}  // namespace tessaray::cloud::runs
