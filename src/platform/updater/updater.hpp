// The updater behind the page's update operations: check the manifest for a newer version,
// download and verify its package, install it. Offered updates and downloaded packages are held
// under numeric handles for the page's following calls. Safe from any thread; a download runs
// on the calling thread.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/result.hpp"
#include "platform/updater/install.hpp"
#include "platform/updater/manifest.hpp"

namespace tessaray::platform::updater {

struct UpdaterConfig {
  std::string endpoint;         // address of the manifest, ending in "/latest.json"
  std::string public_key;       // base64 text of a minisign public-key file
  std::string current_version;  // of the running program
  std::string target{this_target};
  std::filesystem::path executable;    // the file an install replaces
  std::filesystem::path download_dir;  // packages wait here for their install
  // A package larger than this is refused while it downloads, before any of it is verified.
  std::uint64_t max_package_bytes = 256ull << 20;
  InstallOptions install;
};

struct OfferedUpdate {
  std::uint64_t rid = 0;
  std::string version, current_version;
  std::optional<std::string> date, body;
};

// The page's progress payloads: {"event":"Started","data":{"content_length":N|null}},
// {"event":"Progress","data":{"chunk_length":N}}, {"event":"Finished"}.
using ProgressSink = std::function<void(const Json& payload)>;

class Updater {
 public:
  // Removes the packages an earlier start downloaded and never installed.
  explicit Updater(UpdaterConfig config);

  // The newer version the manifest offers, or nullopt.
  std::expected<std::optional<OfferedUpdate>, std::string> check();
  // The handle of the downloaded and verified package. "Finished" is sent only once the package
  // verified; a package that does not is deleted.
  std::expected<std::uint64_t, std::string> download(std::uint64_t rid, const ProgressSink& progress);
  std::expected<void, std::string> install(std::uint64_t rid, std::uint64_t package_rid);

  const UpdaterConfig& config() const { return config_; }

 private:
  struct Offer {
    std::string version_text;
    Version version;
    PackageRef package;
  };
  struct Downloaded {
    std::uint64_t update_rid = 0;
    std::filesystem::path file;
    std::string signature;
  };
  std::optional<Offer> offer(std::uint64_t rid);

  UpdaterConfig config_;
  std::mutex mutex_;
  std::uint64_t next_rid_ = 1;
  std::map<std::uint64_t, Offer> offers_;
  std::map<std::uint64_t, Downloaded> packages_;
};

}  // namespace tessaray::platform::updater
