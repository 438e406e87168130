#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// AWS Signature Version 4: the canonical request, the string to sign and the signature, in the
// header form (an Authorization header) and the query-string form (a pre-signed address).
namespace tessaray::cloud::blob::s3 {

struct Credentials {
  std::string access_key_id;
  std::string secret_access_key;
  std::optional<std::string> session_token;  // signed as X-Amz-Security-Token when present
};

// Where and when a signature is valid.
struct Scope {
  std::string region;    // "us-east-1"
  std::string service;   // "s3"
  std::string amz_date;  // "20150830T123600Z" (UTC)
  std::string date() const { return amz_date.substr(0, 8); }
  std::string text() const { return date() + "/" + region + "/" + service + "/aws4_request"; }
};

// A request as signed. The path and the query are given decoded; they are encoded here the way
// the signature wants them (and the way the request must then be sent: see encoded_path and
// canonical_query).
struct Request {
  std::string method;
  std::string path = "/";
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> headers;  // every one of them is signed
  std::string payload_hash;                                  // hex SHA-256 of the body, or "UNSIGNED-PAYLOAD"
};

// RFC 3986 percent-encoding of everything but the unreserved characters (and "/" when kept).
std::string uri_encode(std::string_view text, bool keep_slash);
std::string encoded_path(std::string_view path);
// Names and values encoded, sorted by name, then value, joined with "&".
std::string canonical_query(std::vector<std::pair<std::string, std::string>> query);
std::string signed_headers(const Request& r);
std::string canonical_request(const Request& r);
std::string string_to_sign(const Scope& scope, const Request& r);
// Hex HMAC-SHA-256 of the string to sign, with the key derived from the secret and the scope.
std::string signature(const Credentials& who, const Scope& scope, const Request& r);
// The value of the Authorization header of a request whose headers already hold X-Amz-Date
// (and X-Amz-Security-Token with a session token).
std::string authorization(const Credentials& who, const Scope& scope, const Request& r);

// A pre-signed address's query string (without "?"): `r` with the X-Amz-* parameters added,
// signed over its headers (at least "host") and an unsigned payload, valid `expires_seconds`
// from the scope's time.
std::string presigned_query(const Credentials& who, const Scope& scope, Request r,
                            std::int64_t expires_seconds);

// "20150830T123600Z" for a time in Unix seconds.
std::string amz_date(std::int64_t unix_seconds);

}  // namespace tessaray::cloud::blob::s3
