// The three text encodings of the sign-in: the authorization address, the form body of token
// requests, and the query of the loopback redirect.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaray::oauth {

// Percent-encodes every byte except A-Z a-z 0-9 - . _ ~ (upper-case hex digits).
std::string percent_encode(std::string_view text);

// application/x-www-form-urlencoded: a space becomes "+", every byte except letters, digits,
// "*", "-", "." and "_" is percent-encoded; pairs joined by "&", name and value by "=".
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

// Splits a query into decoded name/value pairs: pieces separated by "&", empty pieces skipped,
// name and value split at the first "=", "+" read as a space, "%XX" decoded (a malformed escape
// is kept as written); bytes that are not UTF-8 become U+FFFD.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query);

}  // namespace tessaray::oauth
