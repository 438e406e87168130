/*
 * Runs the whole browser sign-in on the calling thread. It draws fresh PKCE values, binds the
 * loopback listener, sends the browser to the provider and waits for the redirect to bring a code.
 * The code and the verifier are then exchanged for tokens, which are saved and returned. The state
 * travels through the browser and is checked by the listener, while the verifier leaves the
 * process only in the token request.
 */
#include "signin_flow.hpp"

#include "expiry.hpp"
#include "http_status.hpp"
#include "loopback_listener.hpp"
#include "pkce.hpp"
#include "token_endpoint.hpp"
#include "url_encoding.hpp"
#include "utf8.hpp"

namespace tessaray::oauth {

std::vector<std::uint16_t> default_loopback_ports() {
  std::vector<std::uint16_t> ports;
  // The bound has to stay below 65535: a 16-bit counter would wrap there and the loop would not
  // end.
  for (std::uint16_t port = 53281; port <= 53299; ++port) ports.push_back(port);
  return ports;
}

std::string authorization_url(const std::string& provider_base_url, const std::string& client_id,
                              const std::string& redirect_uri, const std::string& state,
                              const std::string& challenge) {
  return provider_base_url + kAuthorizePath + "?response_type=code&client_id=" + client_id +
         "&redirect_uri=" + percent_encode(redirect_uri) + "&scope=" + percent_encode(kScope) +
         "&state=" + percent_encode(state) + "&code_challenge=" + percent_encode(challenge) +
         "&code_challenge_method=S256";
}

std::expected<TokenTriple, std::string> start_signin_flow(const Deps& deps, const SigninOptions& options) {
  auto pkce = make_pkce_values();
  if (!pkce) return std::unexpected(pkce.error());

  // Binding comes first because the redirect address names the port that turned out to be free,
  // and because the listener must be serving before the browser can be sent back to it.
  auto listener = LoopbackListener::bind_first_free(options.ports, pkce->state);
  if (!listener) return std::unexpected(listener.error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string((*listener)->port());

  const std::string url =
      authorization_url(deps.provider_base_url, deps.client_id, redirect_uri, pkce->state, pkce->challenge);
  // Returning from here on destroys the listener, whose destructor stops its thread and releases
  // the port.
  if (!deps.open_browser) return std::unexpected("open browser: no opener available");
  if (auto opened = deps.open_browser(url); !opened) {
    return std::unexpected("open browser: " + opened.error());
  }

  // The limit starts once the opener has returned, and the steady clock keeps it unaffected by
  // changes to the system time.
  auto code = (*listener)->wait_for_code(std::chrono::steady_clock::now() + options.wait_limit);
  listener->reset();
  if (!code) return std::unexpected(code.error());

  // `redirect_uri` repeats the text sent in the authorization request, and `code_verifier` is the
  // value whose hash was sent as the challenge; the provider checks both against that request.
  auto answer = post_form(deps.provider_base_url, kTokenPath,
                          {{"grant_type", "authorization_code"},
                           {"code", *code},
                           {"redirect_uri", redirect_uri},
                           {"client_id", deps.client_id},
                           {"code_verifier", pkce->verifier}});
  if (!answer) return std::unexpected("token exchange request failed: " + answer.error());
  if (answer->status < 200 || answer->status > 299) {
    return std::unexpected("token exchange failed (" + status_with_reason(answer->status) +
                           "): " + valid_utf8(answer->body));
  }

  auto tokens = parse_token_response(answer->body);
  if (!tokens) return std::unexpected("parse token response: " + tokens.error());
  // A refresh can fall back on the stored token, but a sign-in has no earlier one, so it fails
  // here before anything is saved.
  if (!tokens->refresh_token) {
    return std::unexpected("Clerk did not return a refresh_token — offline_access scope missing?");
  }
  auto expires_at = expiry_after(std::chrono::system_clock::now(), tokens->expires_in);
  if (!expires_at) return std::unexpected("parse token response: " + expires_at.error());

  if (auto saved = deps.save_tokens(tokens->access_token, *tokens->refresh_token, *expires_at); !saved) {
    return std::unexpected(saved.error());
  }
  return TokenTriple{std::move(tokens->access_token), std::move(*tokens->refresh_token),
                     std::move(*expires_at)};
}

std::expected<TokenTriple, std::string> start_signin_flow(const Deps& deps) {
  return start_signin_flow(deps, SigninOptions{});
}

}  // namespace tessaray::oauth
