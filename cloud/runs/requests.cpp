#include "cloud/runs/requests.hpp"

#include "cloud/common/text.hpp"
#include "cloud/layout/params.hpp"
#include "cloud/server/api_error.hpp"

namespace tessaray::cloud::runs {
namespace {

class Issues {
 public:
  void add(const std::string& path, const std::string& message) {
    list_.push_back({{"path", path}, {"message", message}});
  }
  void throw_if_any() const {
    if (!list_.empty())
      throw server::validation_error(list_.front()["message"].get<std::string>(), {{"issues", list_}});
  }

 private:
  nlohmann::json list_ = nlohmann::json::array();
};

bool is_name(const nlohmann::json& v) {
  if (!v.is_string()) return false;
  const auto n = common::utf8_length(v.get_ref<const std::string&>());
  return n && *n >= 1 && *n <= 200;
}

}  // namespace

CreateRunRequest check_create_run_request(const nlohmann::json& body) {
  Issues issues;
  CreateRunRequest r;
  if (body.contains("name") && is_name(body["name"]))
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
