/*
 * Puts a user's identity into a signed, expiring token and gets it back from one. `verify` accepts
 * only what `issue` would have written with the same key, issuer and audience, and the caller
 * supplies the time to both.
 */
#include "cloud/idp/access_tokens.hpp"

#include "cloud/crypto/hashing.hpp"
#include "cloud/idp/jwt.hpp"

namespace tessaray::cloud::idp {

std::string AccessTokens::issue(const Principal& who, const std::string& scope, std::int64_t now) const {
  const nlohmann::json claims = {{"iss", issuer_},
                                 {"aud", audience_},
                                 {"sub", who.user_id},
                                 {"name", who.name},
                                 {"email", who.email},
                                 {"scope", scope},
                                 {"iat", now},
                                 {"exp", now + lifetime_.count()},
                                 {"jti", crypto::random_token(12)}};
  return sign_jwt(claims, key_);
}

std::expected<Principal, std::string> AccessTokens::verify(std::string_view token, std::int64_t now) const {
  // The signature is checked before any claim is looked at.
  auto claims = verify_jwt(token, key_);
  if (!claims) return std::unexpected(claims.error());
  const auto& c = *claims;
  // A missing or non-string claim reads as empty. The `contains` test must come first, because
  // `[]` on a constant JSON object requires the key to exist.
  auto text = [&](const char* k) { return c.contains(k) && c[k].is_string() ? c[k].get<std::string>() : ""; };
  if (!c.contains("exp") || !c["exp"].is_number_integer()) return std::unexpected("no expiry");
  // The expiry second itself is already too late: with `exp` 1000, a token passes at 999 and fails
  // at 1000.
  if (now >= c["exp"].get<std::int64_t>()) return std::unexpected("token expired");
  if (text("iss") != issuer_ || text("aud") != audience_) return std::unexpected("token of another issuer");
  Principal p{text("sub"), text("name"), text("email")};
  if (p.user_id.empty()) return std::unexpected("no subject");
  return p;
}

}  // namespace tessaray::cloud::idp
