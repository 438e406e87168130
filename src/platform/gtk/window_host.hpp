// The window host's own members. Private to gtk/window_host.cpp: the rest of the platform knows the
// window only as a PageHost (page_host.hpp).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/page_host.hpp"

namespace tessaray::platform {

struct ItemAction;  // a menu item and its host, handed to the item's "activate" handler

class WindowHost final : public PageHost {
 public:
  explicit WindowHost(App& app);
  ~WindowHost() override;

  // For the GTK and WebKit signal handlers in window_host.cpp.
  using PageHost::app;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool fullscreen = false;
  std::vector<std::unique_ptr<ItemAction>> menu_actions;

 private:
  std::expected<void, std::string> open() override;
  std::unique_ptr<DialogBackend> native_dialogs() override;
  void deliver(const std::string& name, const Json& payload) override;
  void show() override;
  void loop() override;
  void quit() override;

  gtk::GObjectPtr<WebKitWebContext> context_;
  gtk::GObjectPtr<WebKitUserContentManager> content_;
  gtk::GObjectPtr<GtkAccelGroup> accels_;
  GtkWidget* box_ = nullptr;  // the menu bar above the view
};

}  // namespace tessaray::platform
