/*
 * Decides whether this start may be driven by a WebDriver. Without the switch the environment is
 * not consulted; with it, the browser host must not be requested and the inspector address must
 * pass loopback_port, otherwise the caller gets an error text.
 */
#include "platform/automation.hpp"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tessaray::platform {

namespace {

// "127.0.0.1:PORT" with a port from 1 to 65535: the only address WebKitWebDriver hands over.
bool loopback_port(std::string_view address) {
  constexpr std::string_view host = "127.0.0.1:";
  if (!address.starts_with(host)) return false;
  auto port_text = address.substr(host.size());
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // Comparing end with the end of the text refuses trailing characters, as in 80x. An empty port
  // or a sign already fails in from_chars, and the range check refuses 0 and 65536.
  return ec == std::errc() && end == port_text.data() + port_text.size() && port >= 1 && port <= 65535;
}

}  // namespace

std::expected<bool, std::string> automation_mode(const std::vector<std::string>& argv, const EnvLookup& env) {
  // The size test keeps begin() + 1 valid for an empty argv; the program name itself is not
  // searched.
  bool asked = argv.size() > 1 && std::find(argv.begin() + 1, argv.end(), automation_switch) != argv.end();
  if (!asked) return false;
  const std::string refused = std::string(automation_switch) + ": refused: ";
  if (const char* browser_host = env("TESSARAY_BROWSER_HOST"); browser_host && *browser_host)
    return std::unexpected(
        refused + "only the window can be driven, and TESSARAY_BROWSER_HOST asks for the browser host");
  const char* inspector = env("WEBKIT_INSPECTOR_SERVER");
  if (!inspector || !*inspector)
    return std::unexpected(refused +
                           "the program was not started by a WebDriver (WEBKIT_INSPECTOR_SERVER is not set)");
  if (!loopback_port(inspector))
    return std::unexpected(refused + "WEBKIT_INSPECTOR_SERVER must be 127.0.0.1:PORT, not " + inspector);
  return true;
}

}  // namespace tessaray::platform
