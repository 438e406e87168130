// Published releases of the desktop program: one row per version and target in the database,
// the package file under the data directory's "releases" folder. Publishing works while a server
// runs on the same data directory (the database is shared, packages appear by atomic rename).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cloud/store/database.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::releases {

struct Release {
  std::string version, target, notes, pub_date;
  std::string signature;  // base64 text of the minisign signature file, as the manifest carries it
  std::string file_name;
  std::int64_t size = 0;
};

struct NewRelease {
  std::string version, target, notes;
  std::filesystem::path package, signature_file;
};

class ReleaseStore {
 public:
  ReleaseStore(store::Database& db, std::filesystem::path folder);
  static std::vector<store::Migration> migrations();

  // Refuses a bad version or target, a signature file that is not minisign's, and a version
  // already published for the target (a release never changes once out).
  std::expected<Release, std::string> publish(const NewRelease& release);
  // Every target of the newest version; empty when nothing is published.
  std::vector<Release> newest() const;
  std::optional<Release> find(const std::string& version, const std::string& target) const;
  std::filesystem::path package_file(const Release& release) const;

 private:
  store::Database& db_;
  std::filesystem::path folder_;
};

}  // namespace tessaray::cloud::releases
