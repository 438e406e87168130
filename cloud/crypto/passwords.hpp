#pragma once
#include <string>
#include <string_view>

namespace tessaray::cloud::crypto {

// Argon2id hash in libsodium's self-describing text form ("$argon2id$v=19$m=...").
std::string hash_password(std::string_view password);
bool verify_password(const std::string& stored_hash, std::string_view password);
// Spends the same work as a verification, so that an unknown e-mail address cannot be told
// apart from a wrong password by the time the answer takes.
void burn_password_check(std::string_view password);

}  // namespace tessaray::cloud::crypto
