// The sign-in with its internal knobs: the loopback ports and the wait limit. The shell always
// uses the defaults; tests narrow them so they can run beside each other and finish quickly.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "oauth.hpp"

namespace tessaray::oauth {

std::vector<std::uint16_t> default_loopback_ports();  // 53281 to 53299, in ascending order

struct SigninOptions {
  std::vector<std::uint16_t> ports = default_loopback_ports();  // tried in this order
  std::chrono::steady_clock::duration wait_limit = std::chrono::seconds(300);
};

std::expected<TokenTriple, std::string> start_signin_flow(const Deps&, const SigninOptions&);

inline constexpr const char* kScope = "profile email offline_access";

// provider + "/oauth/authorize?response_type=code&client_id=…&redirect_uri=…&scope=…&state=…
// &code_challenge=…&code_challenge_method=S256", the values percent-encoded.
std::string authorization_url(const std::string& provider_base_url, const std::string& client_id,
                              const std::string& redirect_uri, const std::string& state,
                              const std::string& challenge);

}  // namespace tessaray::oauth
