#include "cloud/server/api_error.hpp"

namespace tessaray::cloud::server {

nlohmann::json ApiError::envelope() const {
  nlohmann::json error = {{"code", code_}, {"message", what()}};
  if (!details_.is_null()) error["details"] = details_;
  return {{"success", false}, {"error", error}};
}

ApiError unauthorized(const std::string& message) { return {"UNAUTHORIZED", 401, message}; }
ApiError validation_error(const std::string& message, nlohmann::json details) {
  return {"VALIDATION_ERROR", 400, message, std::move(details)};
}
ApiError not_found(const std::string& message) { return {"NOT_FOUND", 404, message}; }
ApiError conflict(const std::string& message) { return {"CONFLICT", 409, message}; }
ApiError s3_not_configured() { return {"S3_NOT_CONFIGURED", 503, "Object storage is not configured"}; }
ApiError invalid_kmz(const std::string& message, nlohmann::json details) {
  return {"INVALID_KMZ", 400, message, std::move(details)};
}
ApiError kmz_validation_failed(const std::string& message, nlohmann::json details) {
  return {"KMZ_VALIDATION_FAILED", 422, message, std::move(details)};
}
ApiError internal_error() { return {"INTERNAL_SERVER_ERROR", 500, "Internal server error"}; }

}  // namespace tessaray::cloud::server
