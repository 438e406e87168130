#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tessaray::cloud::projects {

// The weather file a project carries. The weather module provides it as a service
// (server::Services); until one is provided, projects have no weather file.
struct WeatherFile {
  nlohmann::json record;  // the WeatherCsv record (camelCase JSON object)
  std::string location;   // where its bytes are kept in the object store
  std::string key;
};

class ProjectWeather {
 public:
  virtual ~ProjectWeather() = default;
  virtual std::optional<WeatherFile> current(const std::string& project_id) = 0;
};

}  // namespace tessaray::cloud::projects
