#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "cloud/crypto/encoding.hpp"

namespace tessaray::cloud::idp {

// Who a request acts for, from a verified access token.
struct Principal {
  std::string user_id;
  std::string name;
  std::string email;
};

// Issues and checks the signed access tokens (JWTs with `sub`, `name`, `email`).
class AccessTokens {
 public:
  AccessTokens(crypto::Bytes key, std::string issuer, std::string audience, std::chrono::seconds lifetime)
      : key_(std::move(key)),
        issuer_(std::move(issuer)),
        audience_(std::move(audience)),
        lifetime_(lifetime) {}

  std::string issue(const Principal& who, const std::string& scope, std::int64_t now) const;
  std::expected<Principal, std::string> verify(std::string_view token, std::int64_t now) const;
  std::chrono::seconds lifetime() const { return lifetime_; }

 private:
  crypto::Bytes key_;
  std::string issuer_;
  std::string audience_;
  std::chrono::seconds lifetime_;
};

}  // namespace tessaray::cloud::idp
