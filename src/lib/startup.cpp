#include "lib/startup.hpp"

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "lib/cloud_addresses.hpp"
#include "lib/commands.hpp"
#include "lib/credentials.hpp"
#include "lib/environment.hpp"
#include "lib/logging.hpp"
#include "lib/menu.hpp"
#include "platform/app.hpp"
#include "platform/automation.hpp"
#include "tessaray/settings.hpp"

namespace tessaray::lib {

namespace {

// A variable of the environment when set, else the build setting.
std::string or_built(const std::string& value, std::string_view built) {
  return value.empty() ? std::string(built) : value;
}

platform::AppConfig app_config(const CloudAddresses& cloud, const Environment& env) {
  platform::AppConfig config;
  config.product_name = std::string(settings::product_name);
  config.version = std::string(settings::version);
  config.identifier = std::string(settings::identifier);
  config.window.title = std::string(settings::product_name);
  for (auto pattern : settings::http_allow_list) config.http_allow_list.emplace_back(pattern);
  // Development and tests point the updater at another release host and key.
  config.updater.endpoint = or_built(env.update_endpoint, cloud.update_endpoint);
  config.updater.public_key = or_built(env.update_public_key, settings::update_public_key);
  // The page reads the cloud's addresses from the shell, so they follow TESSARAY_CLOUD_URL.
  config.page_settings = platform::Json{{"apiBaseUrl", cloud.api_base_url},
                                        {"idpBaseUrl", cloud.idp_base_url},
                                        {"publicSiteUrl", cloud.public_site_url}};
  config.host = env.host;
  config.browser = env.browser;
  return config;
}

// The build's cloud addresses, or those of the cloud TESSARAY_CLOUD_URL names (development and
// tests run a cloud on any port).
std::expected<CloudAddresses, std::string> cloud_addresses(const std::string& url) {
  CloudAddresses built = built_cloud_addresses();
  if (url.empty()) return built;
  std::vector<std::string> allow_list(settings::http_allow_list.begin(), settings::http_allow_list.end());
  auto moved = with_cloud_at(built, url, allow_list);
  if (!moved) return std::unexpected("TESSARAY_CLOUD_URL: " + moved.error());
  return moved;
}

int fatal(const std::string& message) {
  std::fprintf(stderr, "tessaray: fatal: %s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

}  // namespace

int run(std::vector<std::string> argv) {
  // `--version` answers without starting anything: an update is tried this way before it
  // replaces the installed program.
  if (argv.size() == 2 && argv[1] == "--version") {
    std::printf("%s %s\n", std::string(settings::product_name).c_str(),
                std::string(settings::version).c_str());
    return 0;
  }
  // Nothing is logged before the start hook sets the logger up.
  spdlog::set_level(spdlog::level::off);

  // The environment is read here, once; everything below is handed what it needs of it.
  const platform::EnvLookup lookup = [](const char* name) { return std::getenv(name); };
  const Environment env = read_environment(lookup);
  // `--automation`: a WebDriver started the program; refused in any other start.
  auto automation = platform::automation_mode(argv, lookup);
  if (!automation) return fatal(automation.error());
  auto cloud = cloud_addresses(env.cloud_url);
  if (!cloud) return fatal(cloud.error());
  CredentialStore store(
      [config_home = env.config_home, home = env.home] { return user_config_dir(config_home, home); });
  auto config = app_config(*cloud, env);
  config.automation = *automation;
  // 1. The platform with a fresh command-channel key.
  platform::App app(std::move(config), platform::random_key());
  // 2. Services; 3. the program's commands.
  app.register_services(std::move(argv));
  register_commands(app.bridge(), {app.workers(), app.signin_waits()}, store,
                    {cloud->idp_base_url, env.browser});
  // 4. The start hook: logging, then the menu and its event handler.
  app.on_start([&env](platform::App& a) -> std::expected<void, std::string> {
    init_logging(env.log_filter, env.log_style);
    a.set_menu(application_menu(settings::product_name));
    a.on_menu_event([&a](std::string_view id) {
      if (auto name = menu_event_name(id)) {
        spdlog::debug("menu event {}", *name);
        (void)a.emit(*name, nullptr);  // failures are dropped
      }
    });
    return {};
  });
  // 5. The context, on an auxiliary thread with a large stack.
  if (auto built = app.build_context(); !built) return fatal(built.error());
  // 6. Run the host until the window closes.
  auto status = app.run();
  if (!status) return fatal(status.error());
  spdlog::shutdown();
  std::fflush(nullptr);
  // Ends here: worker threads may still wait on the network and end with the process.
  _exit(*status);
}

}  // namespace tessaray::lib
