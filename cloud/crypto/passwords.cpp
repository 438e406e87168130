/*
 * Hashes and checks passwords with libsodium's Argon2id; burn_password_check runs the same check
 * against a fixed hash and drops the result.
 */
#include "cloud/crypto/passwords.hpp"

#include <sodium.h>

#include <stdexcept>

#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::crypto {

std::string hash_password(std::string_view password) {
  ensure_sodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("hash password: out of memory");
  return out;
}

// Salt and cost limits are read from stored_hash, so hashes made under other limits still verify.
bool verify_password(const std::string& stored_hash, std::string_view password) {
  ensure_sodium();
  return crypto_pwhash_str_verify(stored_hash.c_str(), password.data(), password.size()) == 0;
}

void burn_password_check(std::string_view password) {
  // Made once, with the limits hash_password uses, so checking it costs as much as checking a
  // stored hash of that kind.
  static const std::string dummy = hash_password("not a real password");
  (void)verify_password(dummy, password);
}

}  // namespace tessaray::cloud::crypto
