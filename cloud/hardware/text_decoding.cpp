/*
 * Turns bytes of unknown encoding into UTF-8 by trying UTF-8 first and falling back to a
 * byte-by-byte conversion. The order matters, since nearly any byte sequence can be read as
 * Windows-1252.
 */
#include "cloud/hardware/text_decoding.hpp"

#include <array>

#include "cloud/common/text.hpp"

namespace tessaray::cloud::hardware {
namespace {

// Code points of the bytes 0x80 to 0x9F in Windows-1252; the five unassigned bytes become U+FFFD.
constexpr std::array<char32_t, 32> cp1252_high = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Three bytes suffice because the largest code point passed in is U+FFFD. The euro sign, 0x20AC,
// becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::string decode_text(std::string_view bytes) {
  // The mark is removed before the check, so it is dropped even when the rest turns out not to be
  // UTF-8.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (common::utf8_length(bytes)) return std::string(bytes);
  std::string out;
  // The spare eighth is only an estimate for characters that grow, such as 0xB0, which becomes C2
  // B0; the string still grows if needed.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80)
      out += ch;
    else if (b < 0xA0)
      append_utf8(out, cp1252_high[b - 0x80]);
    else
      append_utf8(out, b);  // 0xA0 to 0xFF are the Latin-1 code points
  }
  return out;
}

}  // namespace tessaray::cloud::hardware
