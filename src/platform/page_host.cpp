#include "platform/page_host.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <csignal>

#include "platform/app.hpp"

namespace tessaray::platform {

std::unique_ptr<DialogBackend> host_dialogs(const AppConfig& config, std::unique_ptr<DialogBackend> native) {
  const std::string& script = config.host.dialog_script;
  // A driver cannot reach a window's own dialogs, so a driven window may answer them from the
  // script; a normal start always shows the native ones.
  if (native && (!config.automation || script.empty())) return native;
  return std::make_unique<ScriptedDialogs>(script.empty() ? std::nullopt
                                                          : std::optional<std::string>(script));
}

std::expected<int, std::string> PageHost::run() {
  if (auto opened = open(); !opened) {
    close();
    return std::unexpected(opened.error());
  }
  app_.set_dialogs(host_dialogs(app_.context().config, native_dialogs()));
  app_.events().set_sink([this](const std::string& name, const Json& payload) { deliver(name, payload); });
  if (auto started = app_.run_start_hook(); !started) {
    app_.events().set_sink({});
    close();
    return std::unexpected(started.error());
  }
  show();

  // SIGINT and SIGTERM end the loop as closing the window does.
  auto on_signal = [](gpointer self) -> gboolean {
    static_cast<PageHost*>(self)->quit();
    return G_SOURCE_CONTINUE;
  };
  const guint signals[] = {g_unix_signal_add(SIGINT, on_signal, this),
                           g_unix_signal_add(SIGTERM, on_signal, this)};
  loop();
  for (guint source : signals) g_source_remove(source);

  app_.events().set_sink({});
  close();
  return 0;
}

std::unique_ptr<PageHost> make_page_host(App& app) {
  const std::string& address = app.context().config.host.browser_address;
  return address.empty() ? make_window_host(app) : make_browser_host(app, address);
}

}  // namespace tessaray::platform
