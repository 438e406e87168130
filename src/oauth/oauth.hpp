// Browser sign-in (OAuth 2.0 authorization code with PKCE over a loopback redirect) and
// access-token refresh. Both calls block; the shell runs them on worker threads.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tessaray::oauth {

// The credentials answered by sign-in and refresh; the expiry is RFC 3339 text in UTC.
struct TokenTriple {
  std::string access_token, refresh_token, access_token_expires_at;
};

// What the sign-in needs from the rest of the shell, passed as plain functions so this library
// depends on neither the platform layer nor the credential store.
struct Deps {
  std::string provider_base_url;  // settings::idp_base_url (no trailing slash)
  std::string client_id;          // settings::oauth_client_id
  // Opens an address in the system browser. The shell's implementation honours $BROWSER before
  // xdg-open; tests pass their own function (or one that runs $BROWSER).
  std::function<std::expected<void, std::string>(const std::string& url)> open_browser;
  // Reads the stored refresh token (nullopt when there is no file or no key); errors are the
  // credential store's texts, passed on unchanged.
  std::function<std::expected<std::optional<std::string>, std::string>()> read_refresh_token;
  // The credential store's save-tokens operation (its errors passed on unchanged).
  std::function<std::expected<void, std::string>(const std::string& access, const std::string& refresh,
                                                 const std::string& expires_at)>
      save_tokens;
};

// Signs the user in through the system browser, stores the tokens and answers them.
std::expected<TokenTriple, std::string> start_signin_flow(const Deps&);
// Exchanges the stored refresh token for new tokens, stores them and answers them.
std::expected<TokenTriple, std::string> refresh_access_token(const Deps&);

}  // namespace tessaray::oauth
