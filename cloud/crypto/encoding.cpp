/*
 * Converts between bytes and text with libsodium. Its encoders write a terminating zero, so the
 * buffers have room for it and it is cut off afterwards.
 */
#include "cloud/crypto/encoding.hpp"

#include <sodium.h>

namespace tessaray::cloud::crypto {

std::string base64url(std::span<const std::uint8_t> data) {
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  std::string out(sodium_base64_encoded_len(data.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), data.data(), data.size(), variant);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::optional<Bytes> base64url_decode(std::string_view text) {
  // Four characters hold three bytes, so this is always large enough, even for empty text.
  Bytes out(text.size() * 3 / 4 + 3);
  std::size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium stops at a foreign character without reporting an error, so
  // only comparing end with the end of the text refuses AA==.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

std::string hex(std::span<const std::uint8_t> data) {
  std::string out(data.size() * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data.data(), data.size());
  out.pop_back();
  return out;
}

}  // namespace tessaray::cloud::crypto
