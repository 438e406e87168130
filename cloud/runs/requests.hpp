#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace tessaray::cloud::runs {

// The body of a run creation, checked. Throws server::ApiError "VALIDATION_ERROR" whose message
// is the first problem found (naming the member, such as "params.module.length ...") and whose
// details list every problem as {path, message}.
struct CreateRunRequest {
  std::string name;
  nlohmann::json params;           // with the defaults of absent members filled in
  nlohmann::json inputs_snapshot;  // as sent; null when absent
  std::string idempotency_key;
  nlohmann::json sweep;  // a sweep's lists, [{"name", "values"}], checked; null for a plain run
};
CreateRunRequest check_create_run_request(const nlohmann::json& body);

}  // namespace tessaray::cloud::runs
