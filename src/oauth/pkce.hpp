// The per-sign-in secrets of PKCE: verifier, challenge and state.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace tessaray::oauth {

struct PkceValues {
  std::string verifier;   // 32 random bytes, base64url without padding (43 characters)
  std::string challenge;  // base64url(SHA-256(verifier)) (43 characters)
  std::string state;      // 16 random bytes, base64url without padding (22 characters)
};

// `count` bytes from the operating system's secure random source, base64url without padding.
std::expected<std::string, std::string> random_base64url(std::size_t count);
// The S256 code challenge of a verifier.
std::string s256_challenge(std::string_view verifier);
std::expected<PkceValues, std::string> make_pkce_values();

}  // namespace tessaray::oauth
