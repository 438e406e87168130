#pragma once
#include <expected>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud/crypto/encoding.hpp"

namespace tessaray::cloud::idp {

// Compact JWS with HMAC-SHA-256 ("HS256"). Verification accepts only that algorithm, so a
// token that names "none" or another algorithm is refused rather than trusted.
std::string sign_jwt(const nlohmann::json& claims, const crypto::Bytes& key);
std::expected<nlohmann::json, std::string> verify_jwt(std::string_view token, const crypto::Bytes& key);

}  // namespace tessaray::cloud::idp
