#include "cloud/runs/requests.hpp"

#include <algorithm>

#include "cloud/layout/params.hpp"
#include "cloud/server/request_issues.hpp"
#include "cloud/sweep/variants.hpp"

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

  // A sweep: each variant checked as the parameters are, before anything is queued. Members the
  // service sets itself from the run's files (the weather copy, the module's and inverter's
  // voltages) are not the client's to vary.
  if (body.contains("sweep") && !body["sweep"].is_null()) {
    const auto& given = body["sweep"];
    const auto varies = given.is_object() && given.contains("vary")
                            ? sweep::varies_from_json(given["vary"])
                            : std::unexpected(std::string("vary must be a non-empty array"));
    if (!varies) {
      issues.add("sweep.vary", "sweep." + varies.error());
    } else if (const auto kept = std::ranges::find_if(varies->begin(), varies->end(),
                                                      [](const sweep::Vary& v) {
                                                        return v.name.starts_with("electrical") ||
                                                               v.name.starts_with("energy.weather_csv_") ||
                                                               v.name.ends_with("_file_id");
                                                      });
               kept != varies->end()) {
      issues.add("sweep.vary", "sweep.vary: " + kept->name + " is set by the service and cannot be varied");
    } else if (r.params.is_object()) {
      if (const auto variants = sweep::make_variants(r.params, *varies); !variants)
        issues.add("sweep.vary", "sweep.vary: " + variants.error());
      else
        r.sweep = sweep::varies_to_json(*varies);
    }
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
