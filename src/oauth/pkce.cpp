/*
 * Produces the random verifier and state of a sign-in, and the challenge derived from the
 * verifier. make_pkce_values draws both random texts through random_base64url, which readies
 * libsodium first, and then hashes the verifier.
 */
#include "pkce.hpp"

#include <sodium.h>

#include <vector>

namespace tessaray::oauth {
namespace {

std::string base64url(const unsigned char* data, std::size_t size) {
  constexpr int variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The encoded length counts the terminating NUL: 32 bytes need 44 characters here, and 43 remain
  // after the resize.
  std::string out(sodium_base64_ENCODED_LEN(size, variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, variant);
  out.resize(out.size() - 1);  // the encoder writes a terminating NUL
  return out;
}

}  // namespace

std::expected<std::string, std::string> random_base64url(std::size_t count) {
  // sodium_init is idempotent and thread-safe; it makes sure the system source is ready.
  if (sodium_init() < 0) return std::unexpected("secure random source unavailable");
  std::vector<unsigned char> bytes(count);
  randombytes_buf(bytes.data(), bytes.size());
  std::string text = base64url(bytes.data(), bytes.size());
  sodium_memzero(bytes.data(), bytes.size());
  return text;
}

std::string s256_challenge(std::string_view verifier) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  // The hash covers the verifier's text, not the 32 bytes it encodes.
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size());
  return base64url(digest, sizeof digest);
}

std::expected<PkceValues, std::string> make_pkce_values() {
  auto verifier = random_base64url(32);
  if (!verifier) return std::unexpected(verifier.error());
  auto state = random_base64url(16);
  if (!state) return std::unexpected(state.error());
  // Must come before the return, which moves the verifier away.
  std::string challenge = s256_challenge(*verifier);
  return PkceValues{std::move(*verifier), std::move(challenge), std::move(*state)};
}

}  // namespace tessaray::oauth
