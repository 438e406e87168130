// Shared pieces of the request-body checks of the API modules.
#pragma once
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/common/text.hpp"
#include "cloud/server/api_error.hpp"

namespace tessaray::cloud::server {

// Collects the problems of one body and throws them together: a "VALIDATION_ERROR" whose message
// is the first problem and whose details list every problem as {path, message}.
class RequestIssues {
 public:
  void add(const std::string& path, const std::string& message) {
    list_.push_back({{"path", path}, {"message", message}});
  }
  void throw_if_any() const {
    if (!list_.empty())
      throw validation_error(list_.front()["message"].get<std::string>(), {{"issues", list_}});
  }

 private:
  nlohmann::json list_ = nlohmann::json::array();
};

// A display name: a string of 1 to 200 characters (counted as UTF-8 code points).
inline bool is_display_name(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto n = common::utf8_length(v.get_ref<const std::string&>());
  return n && *n >= 1 && *n <= 200;
}

}  // namespace tessaray::cloud::server
