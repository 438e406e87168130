// Requests to the provider's token endpoint and the reading of its answer.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaray::oauth {

inline constexpr const char* kAuthorizePath = "/oauth/authorize";
inline constexpr const char* kTokenPath = "/oauth/token";

struct HttpAnswer {
  int status = 0;
  std::string body;
};

// POSTs the pairs form-encoded to base_url + path over HTTP or HTTPS (certificates checked
// against the system's trust store). Fails with the client's message when no answer arrives.
std::expected<HttpAnswer, std::string> post_form(
    const std::string& base_url, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& pairs);

struct TokenResponse {
  std::string access_token;
  std::optional<std::string> refresh_token;
  std::uint64_t expires_in = 0;
};

// Reads a token answer: `access_token` (text) and `expires_in` (unsigned integer) are required,
// `refresh_token` (text or null) is optional, other members are ignored.
std::expected<TokenResponse, std::string> parse_token_response(const std::string& body);

}  // namespace tessaray::oauth
