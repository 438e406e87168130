/*
 * Wraps libsodium's hashes and random source. The entry points that need the library call
 * ensure_sodium first, and tokens and UUIDs are built on random_bytes.
 */
#include "cloud/crypto/hashing.hpp"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace tessaray::cloud::crypto {

void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    // sodium_init returns 1 when already initialised, so only negative values are failures. If
    // this throws, call_once lets the next call try again.
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
  });
}

Sha256 sha256(std::span<const std::uint8_t> data) {
  ensure_sodium();
  Sha256 out{};
  crypto_hash_sha256(out.data(), data.data(), data.size());
  return out;
}

Sha256Stream::Sha256Stream() {
  ensure_sodium();
  crypto_hash_sha256_init(&state_);
}
void Sha256Stream::update(std::span<const std::uint8_t> data) {
  crypto_hash_sha256_update(&state_, data.data(), data.size());
}
// Ends the stream: the state is not set up again, so neither update nor finish may follow.
Sha256 Sha256Stream::finish() {
  Sha256 out{};
  crypto_hash_sha256_final(&state_, out.data());
  return out;
}

Sha256 hmac_sha256(std::span<const std::uint8_t> key, std::string_view message) {
  ensure_sodium();
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, key.data(), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(message.data()), message.size());
  Sha256 out{};
  crypto_auth_hmacsha256_final(&st, out.data());
  // The state is derived from the key, so it is wiped before the stack is reused.
  sodium_memzero(&st, sizeof st);
  return out;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
  // Returns early on unequal lengths, so the time can reveal the length but not the content.
  if (a.size() != b.size()) return false;
  return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

Bytes random_bytes(std::size_t n) {
  ensure_sodium();
  Bytes out(n);
  randombytes_buf(out.data(), n);
  return out;
}

std::string uuid_v4() {
  auto b = random_bytes(16);
  // The high half of byte 6 becomes 4, the version; the top two bits of byte 8 become 10, the
  // variant. The other 122 bits stay random.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  const auto h = hex(b);
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
         h.substr(20);
}

std::string random_token(std::size_t n) { return base64url(random_bytes(n)); }

}  // namespace tessaray::cloud::crypto
