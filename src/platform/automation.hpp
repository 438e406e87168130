// Automation mode: the window may be driven by a WebDriver (Debian's WebKitWebDriver), and only
// when a driver started the program. The driver starts the executable with the arguments of its
// `webkitgtk:browserOptions` (here `--automation`) and names its loopback inspector port in
// WEBKIT_INSPECTOR_SERVER; the switch needs both, so neither a page, a link nor the environment
// alone can turn it on.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tessaray::platform {

inline constexpr const char* automation_switch = "--automation";

// Reads one environment variable (null when unset).
using EnvLookup = std::function<const char*(const char* name)>;

// false: a normal start; true: a driver's start with `--automation`; an error text: the switch
// was given in a start that is not a driver's (the program must not start).
std::expected<bool, std::string> automation_mode(const std::vector<std::string>& argv, const EnvLookup& env);

}  // namespace tessaray::platform
