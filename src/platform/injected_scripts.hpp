// The scripts put into every page of the shell before the page's own scripts run: the bridge
// object (with the run-time settings the page reads), the link handler, the dialog shim and the
// opener shim.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tessaray::platform {

enum class Transport { webkit, http };

// `key` is the command-channel key the window host checks; the browser host's page takes its
// key from the address instead and `key` is unused.
// `settings` (a JSON object) becomes `window.__TESSARAY__.settings`, frozen, before any page
// script runs.
std::string injected_scripts(Transport transport, std::string_view label, std::string_view key,
                             const nlohmann::json& settings = nlohmann::json::object());

}  // namespace tessaray::platform
