// The platform services the page may call, registered on the bridge with their permission checks.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/permissions.hpp"
#include "platform/services/dialog.hpp"

namespace tessaray::platform {

namespace updater {
class Updater;
}

struct ServiceScopes {
  ServiceScopes(const std::vector<std::string>& allow_list, const std::vector<std::filesystem::path>& folders)
      : http(allow_list), write(folders), open(folders) {}
  HttpAllowList http;
  PathScope write;  // file write: user folders plus picked paths
  PathScope open;   // opener paths: user folders plus paths picked in save dialogs
};

// A path the user picks in a save dialog may then be written (`write`) and opened or revealed
// (`open`). Save dialogs without a folder of their own start in `save_folder`.
void register_dialog_service(Bridge& bridge, DialogBackend& dialogs, PathScope& write, PathScope& open,
                             std::filesystem::path save_folder = downloads_folder());
void register_fs_service(Bridge& bridge, PathScope& write_scope);
// Requests are sent on `workers`.
void register_http_service(Bridge& bridge, const HttpAllowList& allow_list, Executor& workers);
// Addresses open in the browsers of `browser` (see open_in_browser).
void register_opener_service(Bridge& bridge, const PathScope& open_scope, std::string browser = {});
// Progress of a download goes out as events on the name the page gives.
void register_updater_service(Bridge& bridge, Events& events, std::shared_ptr<updater::Updater> updater);
// A restart runs `executable` (the path the program was started from, so an installed update
// is what starts) with `argv`.
void register_process_service(Bridge& bridge, std::vector<std::string> argv,
                              std::filesystem::path executable);
// Program execution is granted with no program allowed: every operation is refused.
void register_execution_service(Bridge& bridge);

// Opens an address in the system browser: each command of `browser` (the $BROWSER list, commands
// separated by ":") in turn, else xdg-open. The error is the system's message ("start xdg-open:
// ..."); callers say what they were doing.
std::expected<void, std::string> open_in_browser(const std::string& url, std::string_view browser);
// Opens a file or folder with the system's handler.
std::expected<void, std::string> open_with_system(const std::string& path_or_url);

// Base64 (standard alphabet, padded) used for every binary payload on the bridge.
std::string to_base64(std::string_view bytes);
std::expected<std::string, std::string> from_base64(std::string_view text);

}  // namespace tessaray::platform
