#pragma once

#include <expected>
#include <string>

namespace tessaray::oauth::probe {

// Starts `browser` (the command $BROWSER names) with the address as its only argument, without
// waiting for it (a real browser keeps running).
std::expected<void, std::string> open_with_browser(const std::string& browser, const std::string& url);

}  // namespace tessaray::oauth::probe
