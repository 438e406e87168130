// The environment variables the program reads, all read once at start-up (docs/environment.md
// lists them). An unset variable and an empty one are the same: the field is empty.
#pragma once

#include <string>

#include "platform/app.hpp"
#include "platform/automation.hpp"

namespace tessaray::lib {

struct Environment {
  std::string cloud_url;          // TESSARAY_CLOUD_URL: the cloud's base address instead of the build's
  std::string update_endpoint;    // TESSARAY_UPDATE_ENDPOINT: the updater's manifest address
  std::string update_public_key;  // TESSARAY_UPDATE_PUBKEY: the key packages are checked with
  std::string log_filter;         // TESSARAY_LOG: the log level
  std::string log_style;          // TESSARAY_LOG_STYLE: the log's colours
  std::string browser;            // BROWSER: the system browser's commands, separated by ":"
  std::string config_home;        // XDG_CONFIG_HOME: where the credentials folder is
  std::string home;               // HOME: its fallback
  // TESSARAY_BROWSER_HOST, TESSARAY_BROWSER_HOST_KEY and TESSARAY_DIALOG_SCRIPT.
  platform::HostOptions host;
};

Environment read_environment(const platform::EnvLookup& env);

}  // namespace tessaray::lib
