// Dialogs of the window host: GTK's native file chooser and message box.
#pragma once

#include "platform/services/dialog.hpp"

typedef struct _GtkWindow GtkWindow;

namespace tessaray::platform::gtk {

class GtkDialogs final : public DialogBackend {
 public:
  explicit GtkDialogs(GtkWindow* parent) : parent_(parent) {}
  void open(const OpenDialog& dialog, std::function<void(Picked)> done) override;
  void save(const SaveDialog& dialog, std::function<void(Picked)> done) override;
  void message(const MessageDialog& dialog, std::function<void()> done) override;

 private:
  GtkWindow* parent_;
};

}  // namespace tessaray::platform::gtk
