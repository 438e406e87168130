// Verification of minisign signatures (Ed25519 through libsodium): the public key, the signature
// file with its trusted comment, and a file checked against both. Both signature forms are read:
// "ED" signs the BLAKE2b-512 digest of the file, the older "Ed" signs the file itself.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tessaray::platform::updater {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the digest of the file is signed
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // without its "trusted comment: " prefix
  std::array<std::uint8_t, 64> global_signature{};  // over `signature` followed by the comment
};

// The key id as minisign prints it (16 upper-case hexadecimal digits).
std::string key_id_text(const KeyId& id);

// A public-key file's text (untrusted comment line, key line) or its key line alone.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);
// The base64 text of a whole public-key file, as the build settings hold it.
std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view text);

// A signature file's text (four lines).
std::expected<Signature, std::string> parse_signature(std::string_view text);
// A signature as a manifest gives it: the base64 text of the signature file, or the file's text.
std::expected<Signature, std::string> parse_signature_text(std::string_view text);

// Checks the key id, the signature of the file's bytes and the trusted comment's signature.
std::expected<void, std::string> verify_file(const std::filesystem::path& file, const Signature& signature,
                                             const PublicKey& key);

}  // namespace tessaray::platform::updater
