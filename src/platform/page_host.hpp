// A page host shows the embedded page and carries its bridge and events: the GTK window
// (gtk/window_host.*) or the browser host on a loopback port (browser_host.*). Internal to the
// platform: the app makes one with make_page_host and runs it. What both hosts do around their own
// work (dialogs, events, the start hook, stopping on SIGINT and SIGTERM) is done once, in run();
// each host's own members are in its private header.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/bridge.hpp"
#include "platform/services/dialog.hpp"

namespace tessaray::platform {

class App;
struct AppConfig;

class PageHost {
 public:
  explicit PageHost(App& app) : app_(app) {}
  virtual ~PageHost() = default;
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  // Opens the host, hands the app its dialogs and events, runs the start hook, shows the page and
  // runs until the host is closed or the process gets SIGINT or SIGTERM. Returns the exit status;
  // a failure to open or to start is returned as its text.
  std::expected<int, std::string> run();

 protected:
  App& app() const { return app_; }

  // The host's own steps, in the order run() takes them.
  // Makes what the page needs (the window and its view; the listening port).
  virtual std::expected<void, std::string> open() = 0;
  // The host's own dialogs; none: the dialogs answer from the dialog script.
  virtual std::unique_ptr<DialogBackend> native_dialogs() { return nullptr; }
  // Sends an event to the page; called on any thread.
  virtual void deliver(const std::string& name, const Json& payload) = 0;
  // After the start hook, which sets up logging and the menu.
  virtual void show() = 0;
  // Runs on the main thread until quit().
  virtual void loop() = 0;
  virtual void quit() = 0;
  // Releases what open() made: after the loop, and after a failed open or start.
  virtual void close() {}

 private:
  App& app_;
};

// The dialogs a host gets: its native ones, unless it has none or a WebDriver drives it and a
// dialog script is given; else the script's answers (without a script every dialog fails).
std::unique_ptr<DialogBackend> host_dialogs(const AppConfig& config, std::unique_ptr<DialogBackend> native);

// The browser host when the configuration names its address, else the window.
std::unique_ptr<PageHost> make_page_host(App& app);
// The GTK window with its web view.
std::unique_ptr<PageHost> make_window_host(App& app);
// The page served on a loopback port to any browser; `address` is "127.0.0.1:PORT".
std::unique_ptr<PageHost> make_browser_host(App& app, std::string address);

}  // namespace tessaray::platform
