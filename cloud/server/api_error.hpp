#pragma once
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace tessaray::cloud::server {

// A refusal of an API request, answered in the strict error envelope
// {"success": false, "error": {"code", "message", "details"?}} with the code's HTTP status.
class ApiError : public std::runtime_error {
 public:
  ApiError(std::string code, int status, const std::string& message, nlohmann::json details = nullptr)
      : std::runtime_error(message), code_(std::move(code)), status_(status), details_(std::move(details)) {}

  const std::string& code() const { return code_; }
  int status() const { return status_; }
  const nlohmann::json& details() const { return details_; }
  nlohmann::json envelope() const;

 private:
  std::string code_;
  int status_;
  nlohmann::json details_;
};

ApiError unauthorized(const std::string& message);
ApiError validation_error(const std::string& message, nlohmann::json details = nullptr);
ApiError not_found(const std::string& message);
ApiError conflict(const std::string& message);
ApiError internal_error();

}  // namespace tessaray::cloud::server
