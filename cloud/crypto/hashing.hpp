#pragma once
#include <sodium.h>

#include <array>

#include "cloud/crypto/encoding.hpp"

namespace tessaray::cloud::crypto {

using Sha256 = std::array<std::uint8_t, crypto_hash_sha256_BYTES>;

// Calls sodium_init once; every entry point below does it, so callers need not.
void ensure_sodium();

Sha256 sha256(std::span<const std::uint8_t> data);
inline Sha256 sha256(std::string_view text) {
  return sha256(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}
inline std::string sha256_hex(std::string_view text) { return hex(sha256(text)); }

// Incremental SHA-256 for streamed bodies.
class Sha256Stream {
 public:
  Sha256Stream();
  void update(std::span<const std::uint8_t> data);
  Sha256 finish();

 private:
  crypto_hash_sha256_state state_{};
};

// HMAC-SHA-256 (RFC 2104) with a key of any length.
Sha256 hmac_sha256(std::span<const std::uint8_t> key, std::string_view message);

// Comparison whose time does not depend on where the texts differ.
bool constant_time_equal(std::string_view a, std::string_view b);

Bytes random_bytes(std::size_t n);
// A random version-4 UUID in its lower-case text form.
std::string uuid_v4();
// A random opaque token: n random bytes as base64url.
std::string random_token(std::size_t n = 32);

}  // namespace tessaray::cloud::crypto
