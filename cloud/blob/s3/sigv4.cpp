#include "cloud/blob/s3/sigv4.hpp"

#include <algorithm>
#include <ctime>
#include <map>

#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::blob::s3 {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Leading and trailing blanks go, and runs of blanks inside become one space.
std::string trimmed_value(std::string_view v) {
  std::string out;
  bool blank = false;
  for (char c : v) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// Header names in lower case, sorted, with the values of a repeated name joined by ",".
std::map<std::string, std::string> canonical_headers(const Request& r) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : r.headers) {
    auto& v = out[lower(name)];
    if (!v.empty()) v += ',';
    v += trimmed_value(value);
  }
  return out;
}

crypto::Sha256 hmac(std::span<const std::uint8_t> key, std::string_view message) {
  return crypto::hmac_sha256(key, message);
}
crypto::Sha256 hmac(std::string_view key, std::string_view message) {
  return hmac(std::span{reinterpret_cast<const std::uint8_t*>(key.data()), key.size()}, message);
}

}  // namespace

std::string uri_encode(std::string_view text, bool keep_slash) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '_' || c == '.' || c == '~';
    if (unreserved || (keep_slash && c == '/')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

std::string encoded_path(std::string_view path) { return path.empty() ? "/" : uri_encode(path, true); }

std::string canonical_query(std::vector<std::pair<std::string, std::string>> query) {
  for (auto& [name, value] : query) {
    name = uri_encode(name, false);
    value = uri_encode(value, false);
  }
  std::sort(query.begin(), query.end());
  std::string out;
  for (const auto& [name, value] : query) {
    if (!out.empty()) out += '&';
    out += name + "=" + value;
  }
  return out;
}

std::string signed_headers(const Request& r) {
  std::string out;
  for (const auto& [name, value] : canonical_headers(r)) {
    if (!out.empty()) out += ';';
    out += name;
  }
  return out;
}

std::string canonical_request(const Request& r) {
  std::string headers;
  for (const auto& [name, value] : canonical_headers(r)) headers += name + ":" + value + "\n";
  return r.method + "\n" + encoded_path(r.path) + "\n" + canonical_query(r.query) + "\n" + headers + "\n" +
         signed_headers(r) + "\n" + r.payload_hash;
}

std::string string_to_sign(const Scope& scope, const Request& r) {
  return "AWS4-HMAC-SHA256\n" + scope.amz_date + "\n" + scope.text() + "\n" +
         crypto::sha256_hex(canonical_request(r));
}

std::string signature(const Credentials& who, const Scope& scope, const Request& r) {
  auto key = hmac("AWS4" + who.secret_access_key, scope.date());
  key = hmac(key, scope.region);
  key = hmac(key, scope.service);
  key = hmac(key, "aws4_request");
  return crypto::hex(hmac(key, string_to_sign(scope, r)));
}

std::string authorization(const Credentials& who, const Scope& scope, const Request& r) {
  return "AWS4-HMAC-SHA256 Credential=" + who.access_key_id + "/" + scope.text() +
         ", SignedHeaders=" + signed_headers(r) + ", Signature=" + signature(who, scope, r);
}

std::string presigned_query(const Credentials& who, const Scope& scope, Request r,
                            std::int64_t expires_seconds) {
  r.payload_hash = "UNSIGNED-PAYLOAD";
  r.query.emplace_back("X-Amz-Algorithm", "AWS4-HMAC-SHA256");
  r.query.emplace_back("X-Amz-Credential", who.access_key_id + "/" + scope.text());
  r.query.emplace_back("X-Amz-Date", scope.amz_date);
  r.query.emplace_back("X-Amz-Expires", std::to_string(expires_seconds));
  if (who.session_token) r.query.emplace_back("X-Amz-Security-Token", *who.session_token);
  r.query.emplace_back("X-Amz-SignedHeaders", signed_headers(r));
  const auto sig = signature(who, scope, r);
  return canonical_query(r.query) + "&X-Amz-Signature=" + sig;
}

std::string amz_date(std::int64_t unix_seconds) {
  const std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace tessaray::cloud::blob::s3
