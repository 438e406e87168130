#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::cloud::crypto {

using Bytes = std::vector<std::uint8_t>;

// base64url without padding (RFC 4648 §5), as JWTs and PKCE use it.
std::string base64url(std::span<const std::uint8_t> data);
inline std::string base64url(std::string_view text) {
  return base64url(std::span{reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}
// Decodes unpadded base64url; nothing for any other character or a impossible length.
std::optional<Bytes> base64url_decode(std::string_view text);

std::string hex(std::span<const std::uint8_t> data);

}  // namespace tessaray::cloud::crypto
