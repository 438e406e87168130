#include "cloud/runs/requests.hpp"

#include "cloud/layout/params.hpp"
#include "cloud/server/request_issues.hpp"

namespace tessaray::cloud::runs {

CreateRunRequest check_create_run_request(const nlohmann::json& body) {
  server::RequestIssues issues;
  CreateRunRequest r;
  if (body.contains("name") && server::is_display_name(body["name"]))
    r.name = body["name"];
  else
    issues.add("name", "name must be 1 to 200 characters");

  if (!body.contains("params")) {
    issues.add("params", "params is required");
  } else if (auto params = layout::normalize_params(body["params"]); !params) {
    // The checker's message begins with the member's path inside the parameters
    // ("module.length must be ..."); the answer names it from the body's root.
    const std::string& text = params.error();
    const bool about_whole = text.starts_with("params ");
    const std::string message = about_whole ? text : "params." + text;
    issues.add(message.substr(0, message.find(' ')), message);
  } else {
    r.params = std::move(*params);
  }

  r.inputs_snapshot = body.contains("inputsSnapshot") ? body["inputsSnapshot"] : nlohmann::json(nullptr);

  if (body.contains("idempotencyKey") && body["idempotencyKey"].is_string() &&
      !body["idempotencyKey"].get_ref<const std::string&>().empty())
    r.idempotency_key = body["idempotencyKey"];
  else
    issues.add("idempotencyKey", "idempotencyKey must be a non-empty string");
  issues.throw_if_any();
  return r;
}

}  // namespace tessaray::cloud::runs
