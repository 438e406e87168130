#pragma once

#include <string>
#include <string_view>

namespace tessaray::oauth {

// The text with every byte sequence that is not well-formed UTF-8 replaced by U+FFFD, so that
// texts from the network can go into error messages and JSON answers safely.
std::string valid_utf8(std::string_view bytes);

}  // namespace tessaray::oauth
