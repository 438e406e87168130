#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::cloud::projects {

// What the project records need to know about a project's runs. The runs module provides it
// as a service (server::Services); until one is provided, projects have no runs.
struct RunDigest {
  std::int64_t count = 0;
  std::optional<std::string> last_run_at;                // timestamp of the newest run
  std::optional<std::string> most_recent_thumbnail_url;  // signed address, or nothing
};

class ProjectRuns {
 public:
  virtual ~ProjectRuns() = default;
  // The project's runs as RunSummary records (camelCase JSON objects), newest first.
  virtual nlohmann::json summaries(const std::string& project_id) = 0;
  // Digests for many projects at once (the project list); missing ids mean no runs.
  virtual std::map<std::string, RunDigest> digests(const std::vector<std::string>& project_ids) = 0;
};

}  // namespace tessaray::cloud::projects
