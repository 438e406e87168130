/*
 * Shows file choosers and message boxes over the parent window and reports the outcome through a
 * callback. Each call blocks in a nested main loop until the user answers, then calls done before
 * it returns, so other events of the UI thread can be handled meanwhile. A cancelled chooser
 * reports an empty list of paths.
 */
#include "platform/gtk/gtk_dialogs.hpp"

#include <gtk/gtk.h>

#include <filesystem>

#include "platform/gtk/gobject_ptr.hpp"

namespace tessaray::platform::gtk {

namespace {

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions) {
      // Match the extension in any letter case.
      std::string pattern = "*.";
      // Glob patterns are case-sensitive, so each letter becomes a pair: "mp3" gives
      // "*.[mM][pP]3", which matches both "a.mp3" and "A.MP3".
      for (char c : ext) {
        if (std::isalpha(static_cast<unsigned char>(c)))
          pattern += std::string("[") + char(std::tolower(c)) + char(std::toupper(c)) + "]";
        else
          pattern += c;
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
  std::vector<std::string> out;
  // The caller owns both the list and the strings in it, so each name is copied, then freed, and
  // the list nodes go last.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* it = files; it; it = it->next) {
    out.emplace_back(static_cast<char*>(it->data));
    g_free(it->data);
  }
  g_slist_free(files);
  return out;
}

// Runs a native chooser modally and hands back the chosen paths (empty when cancelled).
std::vector<std::string> run_chooser(GtkFileChooserNative* native) {
  gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(native));
  if (response != GTK_RESPONSE_ACCEPT) return {};
  return chosen_paths(GTK_FILE_CHOOSER(native));
}

}  // namespace

void GtkDialogs::open(const OpenDialog& dialog, std::function<void(Picked)> done) {
  // One chooser picks either folders or files, not both; the mode is fixed when it is created.
  auto action = dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN;
  auto native = adopt(
      gtk_file_chooser_native_new(dialog.title.value_or("Open").c_str(), parent_, action, nullptr, nullptr));
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(native.get()), dialog.multiple);
  add_filters(GTK_FILE_CHOOSER(native.get()), dialog.filters);
  done(run_chooser(native.get()));
}

void GtkDialogs::save(const SaveDialog& dialog, std::function<void(Picked)> done) {
  auto native = adopt(gtk_file_chooser_native_new(dialog.title.value_or("Save").c_str(), parent_,
                                                  GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr));
  auto* chooser = GTK_FILE_CHOOSER(native.get());
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  add_filters(chooser, dialog.filters);
  // Without a folder the chooser would start in the program's working folder.
  if (dialog.folder) gtk_file_chooser_set_current_folder(chooser, dialog.folder->c_str());
  // GTK accepts a suggested name only in a chooser that saves; it need not exist yet.
  if (dialog.name) gtk_file_chooser_set_current_name(chooser, dialog.name->c_str());
  auto paths = run_chooser(native.get());
  if (paths.size() > 1) paths.resize(1);
  done(std::move(paths));
}

void GtkDialogs::message(const MessageDialog& dialog, std::function<void()> done) {
  GtkMessageType type = dialog.kind == MessageKind::error     ? GTK_MESSAGE_ERROR
                        : dialog.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                                                              : GTK_MESSAGE_INFO;
  // The text goes through "%s" so that a percent sign in it is not read as a format.
  GtkWidget* box =
      gtk_message_dialog_new(parent_, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", dialog.message.c_str());
  if (dialog.title) gtk_window_set_title(GTK_WINDOW(box), dialog.title->c_str());
  gtk_dialog_run(GTK_DIALOG(box));
  // gtk_dialog_run() leaves the box in place after the answer, so it is destroyed here, before
  // done runs.
  gtk_widget_destroy(box);
  done();
}

}  // namespace tessaray::platform::gtk
