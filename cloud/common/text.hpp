#pragma once
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::cloud::common {

// Number of Unicode code points in UTF-8 text, or nothing when the text is not valid UTF-8.
std::optional<std::size_t> utf8_length(std::string_view text);

// True when the text holds a C0 control character (U+0000 to U+001F) or DEL: never part of a name
// or an address, and U+0000 cannot be stored in a PostgreSQL text at all.
bool has_control_character(std::string_view text);

// `text` without its control characters, cut to at most `max_bytes` bytes without splitting a
// UTF-8 sequence.
std::string without_control_characters(std::string_view text, std::size_t max_bytes);

// True for exactly 64 characters 0-9 and a-f (a lower-case hexadecimal SHA-256).
bool is_sha256_hex(std::string_view text);

// Percent-encoding of every byte outside A-Z a-z 0-9 - . _ ~ (for query values and paths).
std::string url_encode(std::string_view text);

// %XX escapes decoded (malformed ones kept as they are); "+" becomes a space when asked (query
// strings and forms), not in paths.
std::string percent_decode(std::string_view text, bool plus_is_space);

// application/x-www-form-urlencoded: "+" is a space, %XX escapes are decoded; malformed escapes
// are kept as they are. Later pairs with the same name win.
std::string form_decode(std::string_view text);
std::map<std::string, std::string> parse_form(std::string_view body);

// Escapes & < > " ' for HTML and XML text and attribute values.
std::string html_escape(std::string_view text);

}  // namespace tessaray::cloud::common
