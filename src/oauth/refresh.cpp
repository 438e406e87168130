/*
 * Trades the stored refresh token for new tokens in one blocking pass: read, post, check the
 * status, parse, work out the expiry, save. The first step that fails ends the call with its
 * error, and saving comes last, so a refused or unreadable answer does not touch the stored
 * credentials.
 */
#include "expiry.hpp"
#include "http_status.hpp"
#include "oauth.hpp"
#include "token_endpoint.hpp"
#include "utf8.hpp"

namespace tessaray::oauth {

std::expected<TokenTriple, std::string> refresh_access_token(const Deps& deps) {
  auto stored = deps.read_refresh_token();
  if (!stored) return std::unexpected(stored.error());
  // The check above catches a store that failed; this one catches a store that worked but holds no
  // token.
  if (!*stored) return std::unexpected("no refresh token in credentials");
  const std::string& stored_refresh = **stored;

  auto answer = post_form(
      deps.provider_base_url, kTokenPath,
      {{"grant_type", "refresh_token"}, {"refresh_token", stored_refresh}, {"client_id", deps.client_id}});
  if (!answer) return std::unexpected("refresh token request failed: " + answer.error());
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected("refresh failed (" + status_with_reason(answer->status) +
                           "): " + valid_utf8(answer->body));
  }

  auto tokens = parse_token_response(answer->body);
  if (!tokens) return std::unexpected("parse refresh response: " + tokens.error());
  // A provider that does not rotate refresh tokens answers none: the stored one stays valid.
  std::string refresh = tokens->refresh_token.value_or(stored_refresh);
  auto expires_at = expiry_after(std::chrono::system_clock::now(), tokens->expires_in);
  if (!expires_at) return std::unexpected("parse refresh response: " + expires_at.error());

  // The tokens are moved into the result only after this call has used them.
  if (auto saved = deps.save_tokens(tokens->access_token, refresh, *expires_at); !saved) {
    return std::unexpected(saved.error());
  }
  return TokenTriple{std::move(tokens->access_token), std::move(refresh), std::move(*expires_at)};
}

}  // namespace tessaray::oauth
