// The two page hosts. Internal to the platform.
#pragma once

#include <expected>
#include <string>

namespace tessaray::platform {

class App;

// The GTK window with its web view; returns the exit status.
std::expected<int, std::string> run_window_host(App& app);
// The page served on a loopback port to any browser; `address` is "127.0.0.1:PORT".
std::expected<int, std::string> run_browser_host(App& app, const std::string& address);

}  // namespace tessaray::platform
