#include "cloud/idp/jwt.hpp"

#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::idp {

std::string sign_jwt(const nlohmann::json& claims, const crypto::Bytes& key) {
  static const nlohmann::json header = {{"alg", "HS256"}, {"typ", "JWT"}};
  const auto input = crypto::base64url(header.dump()) + "." + crypto::base64url(claims.dump());
  return input + "." + crypto::base64url(crypto::hmac_sha256(key, input));
}

std::expected<nlohmann::json, std::string> verify_jwt(std::string_view token, const crypto::Bytes& key) {
  const auto d1 = token.find('.');
  const auto d2 = d1 == std::string_view::npos ? d1 : token.find('.', d1 + 1);
  if (d2 == std::string_view::npos || token.find('.', d2 + 1) != std::string_view::npos)
    return std::unexpected("malformed token");
  const auto input = token.substr(0, d2);
  const auto expected_sig = crypto::base64url(crypto::hmac_sha256(key, input));
  if (!crypto::constant_time_equal(expected_sig, token.substr(d2 + 1)))
    return std::unexpected("bad signature");
  const auto header = crypto::base64url_decode(token.substr(0, d1));
  const auto body = crypto::base64url_decode(token.substr(d1 + 1, d2 - d1 - 1));
  if (!header || !body) return std::unexpected("malformed token");
  auto h = nlohmann::json::parse(header->begin(), header->end(), nullptr, false);
  auto claims = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
  if (!h.is_object() || h.value("alg", "") != "HS256") return std::unexpected("unsupported algorithm");
  if (!claims.is_object()) return std::unexpected("malformed claims");
  return claims;
}

}  // namespace tessaray::cloud::idp
