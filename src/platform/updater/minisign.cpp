/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium. The
 * parsers split the text into lines, decode the base64 parts to a fixed length and cut them into
 * fields; base64-wrapped files are unwrapped first and take the same path. verify_file then
 * compares the key ids, checks the signature over the package, and last the global signature,
 * which ties the trusted comment to the first one. Errors are returned as text, and nothing is
 * kept between calls.
 */
#include "platform/updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/services/services.hpp"

namespace tessaray::platform::updater {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// Unlike the prefix above, this one includes the blank. What follows it is signed, so the comment
// has to start at exactly the right character.
constexpr std::string_view trusted_prefix = "trusted comment: ";

// The text's lines without their line ends ("\n" or "\r\n"); a final empty line is dropped.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    // Without a newline `end` is npos, which makes substr take the rest and ends the loop below.
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Requires exactly `size` bytes, so callers can cut the result at fixed offsets without further
// checks. `what` starts the error message and names the part that was wrong.
std::expected<std::string, std::string> decode(std::string_view text, std::size_t size,
                                               std::string_view what) {
  auto bytes = from_base64(trimmed(text));
  if (!bytes) return std::unexpected(std::string(what) + ": not valid base64");
  if (bytes->size() != size)
    return std::unexpected(std::string(what) + ": expected " + std::to_string(size) + " bytes, found " +
                           std::to_string(bytes->size()));
  return bytes;
}

// Copies N bytes without looking at the length of `bytes`. Callers pass slices of text whose size
// decode has already fixed.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes.data()), N, out.begin());
}

bool ed25519_ok(const std::array<std::uint8_t, 64>& signature, const std::uint8_t* message, std::size_t size,
                const PublicKey& key) {
  return crypto_sign_verify_detached(signature.data(), message, size, key.key.data()) == 0;
}

// Reads the file in 64 KiB pieces, so memory use does not grow with the package.
std::expected<std::array<std::uint8_t, 64>, std::string> blake2b_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("read package " + file.string() + ": cannot open the file");
  crypto_generichash_state state;
  // No key and 64 bytes of output: the plain BLAKE2b-512 digest that a prehashed signature covers.
  crypto_generichash_init(&state, nullptr, 0, 64);
  std::vector<char> buffer(1 << 16);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The last read usually comes up short and puts the stream in a failed state, yet its bytes
    // count. A file of 300011 bytes gives four full buffers and then 37867 bytes.
    if (in.gcount() > 0)
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<unsigned long long>(in.gcount()));
  }
  // Reaching the end sets only the eof and fail bits; bad() tells a real read error apart, so a
  // partial digest is not used.
  if (in.bad()) return std::unexpected("read package " + file.string() + ": read error");
  std::array<std::uint8_t, 64> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  return digest;
}

// Loads the whole package into memory, because a legacy signature covers the file's bytes and they
// are checked in a single call.
std::expected<std::string, std::string> whole_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::unexpected("read package " + file.string() + ": cannot open the file");
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected("read package " + file.string() + ": read error");
  return data;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // minisign prints the id as a little-endian 64-bit number in hexadecimal, without leading zeros.
  std::string out;
  // Two hexadecimal digits and the terminating zero that snprintf writes.
  char digits[3];
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    std::snprintf(digits, sizeof digits, "%02X", *it);
    out += digits;
  }
  auto first = out.find_first_not_of('0');
  // If each digit is zero there is nothing to start from, and a single "0" stands for the id.
  return first == std::string::npos ? "0" : out.substr(first);
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  auto lines = lines_of(trimmed(text));
  if (lines.empty()) return std::unexpected(std::string("public key: empty"));
  // A lone line is taken as the key itself; with two lines the key is the second. More than two
  // are refused just below, before key_line is decoded.
  std::string_view key_line = lines.size() == 1 ? lines[0] : lines[1];
  if (lines.size() > 2 || (lines.size() == 2 && !lines[0].starts_with(untrusted_prefix)))
    return std::unexpected(std::string("public key: expected an untrusted comment line and a key line"));
  // 42 bytes: a 2-byte algorithm mark, 8 bytes of key id and the 32-byte Ed25519 key, cut at
  // offsets 0, 2 and 10.
  auto bytes = decode(key_line, 42, "public key");
  if (!bytes) return std::unexpected(bytes.error());
  if (bytes->substr(0, 2) != "Ed") return std::unexpected(std::string("public key: not an Ed25519 key"));
  PublicKey key;
  copy_into(key.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(key.key, std::string_view(*bytes).substr(10, 32));
  return key;
}

// For a key file that is itself wrapped in base64. The key line inside is base64 too, so the text
// is decoded twice in all.
std::expected<PublicKey, std::string> parse_public_key_base64(std::string_view text) {
  auto file = from_base64(trimmed(text));
  if (!file) return std::unexpected(std::string("public key: not valid base64"));
  return parse_public_key(*file);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  auto lines = lines_of(trimmed(text));
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) || !lines[2].starts_with(trusted_prefix))
    return std::unexpected(
        std::string("signature: expected an untrusted comment, the signature, a trusted comment and the "
                    "global signature"));
  // 74 bytes, laid out like the key line: 2 for the algorithm, 8 for the key id and 64 for the
  // signature.
  auto bytes = decode(lines[1], 74, "signature");
  if (!bytes) return std::unexpected(bytes.error());
  Signature sig;
  std::string_view alg = std::string_view(*bytes).substr(0, 2);
  // The case of the second letter decides what was signed: "ED" the digest of the file, "Ed" the
  // file itself. Other marks are refused.
  if (alg == "ED")
    sig.prehashed = true;
  else if (alg != "Ed")
    return std::unexpected(std::string("signature: unknown signature algorithm"));
  copy_into(sig.key_id, std::string_view(*bytes).substr(2, 8));
  copy_into(sig.signature, std::string_view(*bytes).substr(10, 64));
  sig.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  auto global = decode(lines[3], 64, "signature: trusted comment signature");
  if (!global) return std::unexpected(global.error());
  copy_into(sig.global_signature, *global);
  return sig;
}

std::expected<Signature, std::string> parse_signature_text(std::string_view text) {
  // Base64 has no blank or colon, so wrapped text cannot start with this prefix and the two forms
  // cannot be confused.
  if (trimmed(text).starts_with(untrusted_prefix)) return parse_signature(text);
  auto file = from_base64(trimmed(text));
  if (!file) return std::unexpected(std::string("signature: neither a signature file nor its base64 text"));
  return parse_signature(*file);
}

std::expected<void, std::string> verify_file(const std::filesystem::path& file, const Signature& sig,
                                             const PublicKey& key) {
  // sodium_init can be called again at each verification: it answers 1 when the library is already
  // set up, and only a negative value is a failure.
  if (sodium_init() < 0)
    return std::unexpected(std::string("signature: the cryptography library did not start"));
  // Gives a clear message before the package is read. Equal ids prove nothing by themselves,
  // because the id is not signed; the signature check below decides.
  if (sig.key_id != key.key_id)
    return std::unexpected("signature: the package was signed with another key (key id " +
                           key_id_text(sig.key_id) + ", trusted key id " + key_id_text(key.key_id) + ")");
  bool signed_ok = false;
  if (sig.prehashed) {
    auto digest = blake2b_of(file);
    if (!digest) return std::unexpected(digest.error());
    signed_ok = ed25519_ok(sig.signature, digest->data(), digest->size(), key);
  } else {
    auto data = whole_file(file);
    if (!data) return std::unexpected(data.error());
    signed_ok =
        ed25519_ok(sig.signature, reinterpret_cast<const std::uint8_t*>(data->data()), data->size(), key);
  }
  if (!signed_ok) return std::unexpected(std::string("signature: the package does not match its signature"));
  // The global signature covers the 64 signature bytes followed directly by the comment text. With
  // "version 0.3.5" that makes 64 + 13 = 77 bytes, so a changed comment is refused even when the
  // package is intact.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global += sig.trusted_comment;
  if (!ed25519_ok(sig.global_signature, reinterpret_cast<const std::uint8_t*>(global.data()), global.size(),
                  key))
    return std::unexpected(std::string("signature: the trusted comment does not match its signature"));
  return {};
}

}  // namespace tessaray::platform::updater
