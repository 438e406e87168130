/*
 * Turns a Grant into a signed query string and a received query back into a Grant. query writes
 * the values beside the HMAC that signature computes; verify rebuilds the Grant from the request,
 * computes the HMAC again and compares. Both sides share one canonical text, so changing its
 * fields or their order invalidates addresses already handed out.
 */
#include "cloud/blob/signer.hpp"

#include <charconv>

#include "cloud/common/text.hpp"
#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::blob {
namespace {

constexpr const char* p_expires = "X-Tx-Expires";
constexpr const char* p_type = "X-Tx-Content-Type";
constexpr const char* p_length = "X-Tx-Content-Length";
constexpr const char* p_sha = "X-Tx-Content-Sha256";
constexpr const char* p_sig = "X-Tx-Signature";

// The whole text must be one number: 12x leaves p before the x, and a value beyond 64 bits sets
// ec, so both give nothing.
std::optional<std::int64_t> parse_int(const std::string& s) {
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

// Absent fields keep their line, so a value cannot slide into its neighbour's place. A length of 0
// is signed as "0", distinct from no length.
std::string UrlSigner::signature(const Grant& g) const {
  // Newline-separated: none of the fields may hold a newline (keys are checked, the rest are
  // numbers, hex or a content type we chose).
  const std::string canonical =
      g.method + "\n" + g.location + "\n" + g.key + "\n" + std::to_string(g.expires) + "\n" + g.content_type +
      "\n" + (g.content_length ? std::to_string(*g.content_length) : "") + "\n" + g.sha256.value_or("");
  return crypto::base64url(crypto::hmac_sha256(key_, canonical));
}

std::string UrlSigner::query(const Grant& g) const {
  std::string q = std::string(p_expires) + "=" + std::to_string(g.expires);
  // The type is encoded here but signed raw, so verify needs a query map with decoded values:
  // image%2Fpng must arrive as image/png.
  if (!g.content_type.empty()) q += std::string("&") + p_type + "=" + common::url_encode(g.content_type);
  if (g.content_length) q += std::string("&") + p_length + "=" + std::to_string(*g.content_length);
  if (g.sha256) q += std::string("&") + p_sha + "=" + *g.sha256;
  q += std::string("&") + p_sig + "=" + signature(g);
  return q;
}

std::expected<Grant, Refusal> UrlSigner::verify(const std::string& method, const std::string& location,
                                                const std::string& key,
                                                const std::multimap<std::string, std::string>& query,
                                                std::int64_t now) const {
  // An outer error means a repeated parameter; an empty inner optional means an absent one.
  auto single = [&](const char* name) -> std::expected<std::optional<std::string>, Refusal> {
    const auto n = query.count(name);
    if (n == 0) return std::optional<std::string>{};
    if (n > 1) return std::unexpected(Refusal::bad_signature);
    return std::optional<std::string>{query.find(name)->second};
  };
  auto expires = single(p_expires);
  auto type = single(p_type);
  auto length = single(p_length);
  auto sha = single(p_sha);
  auto sig = single(p_sig);
  if (!expires || !type || !length || !sha || !sig || !*expires || !*sig)
    return std::unexpected(Refusal::bad_signature);

  Grant g;
  g.method = method;
  g.location = location;
  g.key = key;
  const auto exp = parse_int(**expires);
  if (!exp) return std::unexpected(Refusal::bad_signature);
  g.expires = *exp;
  g.content_type = type->value_or("");
  if (*length) {
    const auto len = parse_int(**length);
    if (!len) return std::unexpected(Refusal::bad_signature);
    g.content_length = *len;
  }
  g.sha256 = *sha;
  if (!crypto::constant_time_equal(signature(g), **sig)) return std::unexpected(Refusal::bad_signature);
  // Checked after the signature, so expired is reported only for a genuine grant. The limit is
  // exclusive: with expires 100, 99 passes and 100 does not.
  if (now >= g.expires) return std::unexpected(Refusal::expired);
  return g;
}

}  // namespace tessaray::cloud::blob
