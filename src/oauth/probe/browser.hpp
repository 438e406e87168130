#pragma once

#include <expected>
#include <string>

namespace tessaray::oauth::probe {

// Starts the command named by $BROWSER with the address as its only argument, without waiting
// for it (a real browser keeps running).
std::expected<void, std::string> open_with_browser_variable(const std::string& url);

}  // namespace tessaray::oauth::probe
