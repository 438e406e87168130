// What the exports say about the run they come from (the report's metadata block, the files'
// headers).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace tessaray::cloud::exports {

struct RunInfo {
  std::string project_name;
  std::string run_name;
  std::string run_id;
  std::int64_t number = 0;  // the run's number in its project; 0 outside a project
  std::string created_at;   // UTC timestamps
  std::string completed_at;
  nlohmann::json params;  // the checked layout parameters
};

}  // namespace tessaray::cloud::exports
