// tessaray-cloud release publish: stores a release of the desktop program in a data directory,
// also while a server runs on it.
#include <iostream>
#include <map>

#include "cloud/releases/release_store.hpp"
#include "cloud/server/app.hpp"
#include "cloud/server/command.hpp"

namespace tessaray::cloud::releases {
namespace {

constexpr const char* usage =
    "tessaray-cloud release publish [--data DIR] [--database URL] --version V --notes TEXT --target "
    "linux-x86_64 --package FILE "
    "--signature FILE.minisig";

// Returns 0 when published, 2 with the usage text for a wrong command line, and 1 when the publish
// itself fails. All options are checked before the data directory or database is opened.
int publish(const std::vector<std::string>& args) {
  if (args.empty() || args[0] != "publish") {
    std::cerr << "usage: " << usage << "\n";
    return 2;
  }
  std::map<std::string, std::string> flags;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& name = args[i];
    // Every option needs a value, so one standing last is refused.
    if (!name.starts_with("--") || i + 1 == args.size()) {
      std::cerr << "tessaray-cloud: unexpected argument \"" << name << "\"\nusage: " << usage << "\n";
      return 2;
    }
    // The increment consumes the value: --version 0.3.5 stores 0.3.5 under version, and the loop
    // goes on after it. An option given twice keeps its last value.
    flags[name.substr(2)] = args[++i];
  }
  for (const auto& [name, value] : flags)
    if (name != "data" && name != "database" && name != "version" && name != "notes" && name != "target" &&
        name != "package" && name != "signature") {
      std::cerr << "tessaray-cloud: unknown option --" << name << "\nusage: " << usage << "\n";
      return 2;
    }
  for (const char* required : {"version", "notes", "target", "package", "signature"})
    if (!flags.contains(required)) {
      std::cerr << "tessaray-cloud: --" << required << " is required\nusage: " << usage << "\n";
      return 2;
    }
  try {
    server::DataDir dir(flags.contains("data") ? std::filesystem::path(flags["data"])
                                               : server::default_data_dir());
    auto db = server::open_database(dir, flags.contains("database") ? flags["database"] : std::string());
    // Packages are kept under releases in the data directory, in folders by version and target.
    ReleaseStore store(*db, dir.root / "releases");
    auto release = store.publish(
        {flags["version"], flags["target"], flags["notes"], flags["package"], flags["signature"]});
    // Refusals arrive as an error value, while a failure to open the directory or database arrives
    // as an exception; both end in exit code 1.
    if (!release) {
      std::cerr << "tessaray-cloud: " << release.error() << "\n";
      return 1;
    }
    std::cout << "published " << release->version << " for " << release->target << " (" << release->size
              << " bytes)\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaray-cloud: " << e.what() << "\n";
    return 1;
  }
}

const server::RegisterCommand registered("release", usage, publish);

}  // namespace
}  // namespace tessaray::cloud::releases
