#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>

#include "cloud/store/database.hpp"

namespace tessaray::cloud::idp {

// An RFC 6749 error answer of the token endpoint.
struct TokenError {
  std::string error;  // "invalid_grant", "invalid_request", ...
  std::string description;
  int status = 400;
};

struct GrantHolder {
  std::string user_id;
  std::string scope;
  std::string family_id;
};

// Authorization codes and refresh tokens. Both are random opaque texts handed out once; only
// their SHA-256 is stored. Refresh tokens rotate: each use replaces the token, and the use of
// a token that was already replaced (a stolen copy, or the user's own stale one) revokes its
// whole family, so that neither copy works any more. A code presented twice does the same to
// the tokens it produced.
class Grants {
 public:
  Grants(store::Database& db, std::chrono::seconds code_lifetime, std::chrono::seconds refresh_lifetime)
      : db_(db), code_lifetime_(code_lifetime), refresh_lifetime_(refresh_lifetime) {}

  std::string issue_code(const std::string& user_id, const std::string& client_id,
                         const std::string& redirect_uri, const std::string& code_challenge,
                         const std::string& scope, std::int64_t now);

  // Redeems a code once; checks client, redirect address and the PKCE verifier (S256). Any
  // attempt uses the code up. On success a new token family is opened for it.
  std::expected<GrantHolder, TokenError> redeem_code(const std::string& code, const std::string& client_id,
                                                     const std::string& redirect_uri,
                                                     const std::string& verifier, std::int64_t now);

  std::string issue_refresh(const GrantHolder& holder, const std::string& client_id, std::int64_t now);

  // Exchanges a refresh token for its successor (returned in `.second`).
  std::expected<std::pair<GrantHolder, std::string>, TokenError> rotate_refresh(const std::string& token,
                                                                                const std::string& client_id,
                                                                                std::int64_t now);

 private:
  store::Database& db_;
  std::chrono::seconds code_lifetime_;
  std::chrono::seconds refresh_lifetime_;
};

// RFC 7636: 43 to 128 characters of A-Z a-z 0-9 - . _ ~
bool is_valid_code_verifier(std::string_view v);

}  // namespace tessaray::cloud::idp
