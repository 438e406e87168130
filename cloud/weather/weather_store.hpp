#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/projects/project_weather.hpp"
#include "cloud/store/migrations.hpp"

namespace tessaray::cloud::weather {

// The project_weather table (one weather file per project) and the answers of uploads by their
// idempotency key, so that a repeated upload gives the same answer.
class WeatherStore {
 public:
  explicit WeatherStore(store::Database& db) : db_(db) {}
  static std::vector<store::Migration> migrations();

  std::optional<projects::WeatherFile> find(const std::string& project_id);
  // What put() did: either the file was set (and `replaced` is the one it replaced), or an
  // upload with the same idempotency key got there first and `replayed` is that upload's
  // answer; then the project's file is left as it is.
  struct Put {
    std::optional<projects::WeatherFile> replaced;
    std::optional<nlohmann::json> replayed;
  };
  Put put(const std::string& project_id, const projects::WeatherFile& file,
          const std::optional<std::string>& idempotency_key);
  // Removes the project's file and answers it.
  std::optional<projects::WeatherFile> remove(const std::string& project_id);

  std::optional<nlohmann::json> replay(const std::string& project_id, const std::string& idempotency_key);

 private:
  store::Database& db_;
};

}  // namespace tessaray::cloud::weather
