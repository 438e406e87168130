#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "cloud/crypto/encoding.hpp"

namespace tessaray::cloud::blob {

// What a signed address allows: one method on one object until `expires`, and for uploads the
// exact content type, length and (optionally) SHA-256 of the body.
struct Grant {
  std::string method;  // "GET" or "PUT"
  std::string location;
  std::string key;
  std::int64_t expires = 0;  // Unix seconds
  std::string content_type;
  std::optional<std::int64_t> content_length;
  std::optional<std::string> sha256;  // lower-case hex
};

enum class Refusal { expired, bad_signature };

// Signs and checks object addresses with HMAC-SHA-256 over method, location, object key,
// expiry, content type, length and digest.
class UrlSigner {
 public:
  explicit UrlSigner(crypto::Bytes key) : key_(std::move(key)) {}

  // The query string (without "?") that carries the grant and its signature.
  std::string query(const Grant& g) const;

  // Checks a request's query against its method and object. The grant is rebuilt only from
  // signed values; a parameter that appears twice counts as tampering.
  std::expected<Grant, Refusal> verify(const std::string& method, const std::string& location,
                                       const std::string& key,
                                       const std::multimap<std::string, std::string>& query,
                                       std::int64_t now) const;

 private:
  std::string signature(const Grant& g) const;
  crypto::Bytes key_;
};

}  // namespace tessaray::cloud::blob
