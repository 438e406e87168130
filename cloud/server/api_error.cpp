/*
 * Builds the API's refusals: each helper ties a code to its HTTP status, and envelope() turns such
 * an error into the JSON answered.
 */
#include "cloud/server/api_error.hpp"

namespace tessaray::cloud::server {

nlohmann::json ApiError::envelope() const {
  nlohmann::json error = {{"code", code_}, {"message", what()}};
  // Only null leaves the key out; an empty object or array is still sent.
  if (!details_.is_null()) error["details"] = details_;
  return {{"success", false}, {"error", error}};
}

ApiError unauthorized(const std::string& message) { return {"UNAUTHORIZED", 401, message}; }
ApiError validation_error(const std::string& message, nlohmann::json details) {
  return {"VALIDATION_ERROR", 400, message, std::move(details)};
}
ApiError not_found(const std::string& message) { return {"NOT_FOUND", 404, message}; }
ApiError conflict(const std::string& message) { return {"CONFLICT", 409, message}; }
ApiError internal_error() { return {"INTERNAL_SERVER_ERROR", 500, "Internal server error"}; }

}  // namespace tessaray::cloud::server
