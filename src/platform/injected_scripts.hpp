// The scripts put into every page of the shell before the page's own scripts run: the bridge
// object, the link handler, the dialog shim and the opener shim.
#pragma once

#include <string>
#include <string_view>

namespace tessaray::platform {

enum class Transport { webkit, http };

// `key` is the command-channel key the window host checks; the browser host's page takes its
// key from the address instead and `key` is unused.
std::string injected_scripts(Transport transport, std::string_view label, std::string_view key);

}  // namespace tessaray::platform
