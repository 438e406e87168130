// The platform as the program sees it: configure the window and services, register commands,
// a start hook, the menu and its event handler, then run one of the two page hosts. Nothing here
// exposes GTK or WebKit.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets.hpp"
#include "platform/bridge.hpp"
#include "platform/events.hpp"
#include "platform/executor.hpp"
#include "platform/menu.hpp"
#include "platform/services/services.hpp"

namespace tessaray::platform {

struct WindowConfig {
  std::string label{main_window_label};
  std::string title;
  int width = 1440, height = 900;
  int min_width = 1280, min_height = 640;
  bool resizable = true, decorations = true, centred = true;
};

struct UpdaterSettings {
  std::string endpoint;    // the release manifest, ending in "/latest.json"
  std::string public_key;  // base64 text of the minisign public-key file packages are checked with
};

// How the page is hosted; read from the environment at start-up. Empty fields are unset.
struct HostOptions {
  // "127.0.0.1:PORT": serve the page to a browser on that port instead of opening the window.
  std::string browser_address;
  // A fixed key for the browser host instead of the per-launch channel key.
  std::string browser_key;
  // A JSON file with a queue of answers for the open and save dialogs: the browser host's
  // dialogs, and the window's when a WebDriver drives it.
  std::string dialog_script;
};

struct AppConfig {
  std::string product_name, version, identifier;
  WindowConfig window;
  std::vector<std::string> http_allow_list;
  UpdaterSettings updater;
  // Settings the page reads at run time as `window.__TESSARAY__.settings` (a JSON object).
  Json page_settings = Json::object();
  // A WebDriver started the program (platform/automation.hpp): the window may be driven.
  bool automation = false;
  HostOptions host;
  // The system browser's commands ($BROWSER), separated by ":"; empty: xdg-open.
  std::string browser;
};

// Built once before the host runs, read-only afterwards.
struct Context {
  AppConfig config;
  const AssetTable* assets = nullptr;
  std::string channel_key;
};

class App {
 public:
  using StartHook = std::function<std::expected<void, std::string>(App&)>;
  using MenuHandler = std::function<void(std::string_view id)>;

  App(AppConfig config, std::string channel_key);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  Bridge& bridge() { return *bridge_; }
  // Page requests, files, the opener and token refresh.
  Executor& workers() { return *workers_; }
  // Work that holds a thread for minutes: the sign-in's wait for the browser's redirect (up to
  // 300 s). A pool of its own, so sign-ins never starve the page's requests.
  Executor& signin_waits() { return *signin_waits_; }
  Executor& ui() { return *ui_; }

  // The platform services, in their fixed order; `argv` is what a restart runs again.
  void register_services(std::vector<std::string> argv);
  void on_start(StartHook hook) { start_hook_ = std::move(hook); }
  // Builds the context on an auxiliary thread with an 8 MiB stack and joins it.
  std::expected<void, std::string> build_context();
  // Runs the browser host when `host.browser_address` is set, else the window; returns the exit
  // status. Fatal errors are returned as the error text.
  std::expected<int, std::string> run();

  // For the start hook.
  void set_menu(MenuBar menu) { menu_ = std::move(menu); }
  void on_menu_event(MenuHandler handler) { menu_handler_ = std::move(handler); }
  std::expected<void, std::string> emit(std::string_view event, const Json& payload) {
    return events_.emit(event, payload);
  }

  // For the hosts.
  const Context& context() const { return *context_; }
  Events& events() { return events_; }
  const MenuBar& menu() const { return menu_; }
  void menu_chosen(std::string_view id) {
    if (menu_handler_) menu_handler_(id);
  }
  std::expected<void, std::string> run_start_hook() {
    return start_hook_ ? start_hook_(*this) : std::expected<void, std::string>{};
  }
  DialogBackend* dialogs() { return dialogs_.get(); }
  void set_dialogs(std::unique_ptr<DialogBackend> dialogs) { dialogs_ = std::move(dialogs); }

 private:
  AppConfig config_;
  std::string channel_key_;
  std::unique_ptr<MainContextExecutor> ui_;
  std::unique_ptr<WorkerPool> workers_;
  std::unique_ptr<WorkerPool> signin_waits_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<ServiceScopes> scopes_;
  std::unique_ptr<DialogBackend> dialogs_;
  std::unique_ptr<DialogBackend> forwarding_dialogs_;
  std::unique_ptr<Context> context_;
  Events events_;
  StartHook start_hook_;
  MenuBar menu_;
  MenuHandler menu_handler_;
};

// A fresh random secret: 32 random bytes as hexadecimal text.
std::string random_key();

}  // namespace tessaray::platform
