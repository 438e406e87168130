/*
 * Copies each variable the program uses out of the lookup it is handed into one plain struct, so
 * later code needs no lookup of its own.
 */
#include "lib/environment.hpp"

namespace tessaray::lib {

Environment read_environment(const platform::EnvLookup& env) {
  // A null result must be caught before the string is built, because constructing std::string from
  // a null pointer is undefined.
  auto text = [&env](const char* name) {
    const char* value = env(name);
    return value ? std::string(value) : std::string();
  };
  Environment e;
  e.cloud_url = text("TESSARAY_CLOUD_URL");
  e.update_endpoint = text("TESSARAY_UPDATE_ENDPOINT");
  e.update_public_key = text("TESSARAY_UPDATE_PUBKEY");
  e.log_filter = text("TESSARAY_LOG");
  e.log_style = text("TESSARAY_LOG_STYLE");
  e.browser = text("BROWSER");
  e.config_home = text("XDG_CONFIG_HOME");
  e.home = text("HOME");
  e.host.browser_address = text("TESSARAY_BROWSER_HOST");
  e.host.browser_key = text("TESSARAY_BROWSER_HOST_KEY");
  e.host.dialog_script = text("TESSARAY_DIALOG_SCRIPT");
  return e;
}

}  // namespace tessaray::lib
