// Open, save and message dialogs. A backend shows them (GTK's native chooser in the window, a
// scripted queue of answers in the browser host); the service checks arguments and remembers the
// paths the user picked so the file services accept them.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaray::platform {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "kmz"
};
struct OpenDialog {
  bool multiple = false, directory = false;
  std::optional<std::string> title;
  std::vector<FileFilter> filters;
};
struct SaveDialog {
  std::optional<std::string> title, default_path;
  std::vector<FileFilter> filters;
  // The folder the dialog starts in (absolute), and the file name it proposes. The service derives
  // both from `default_path`: a bare name starts in the user's Downloads folder, never in the
  // program's working folder.
  std::optional<std::string> folder, name;
};
enum class MessageKind { info, warning, error };
struct MessageDialog {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
};

// The chosen paths (empty when cancelled), or an error text.
using Picked = std::expected<std::vector<std::string>, std::string>;

class DialogBackend {
 public:
  virtual ~DialogBackend() = default;
  // Called on the UI thread; each calls `done` exactly once, on the UI thread.
  virtual void open(const OpenDialog& dialog, std::function<void(Picked)> done) = 0;
  virtual void save(const SaveDialog& dialog, std::function<void(Picked)> done) = 0;
  virtual void message(const MessageDialog& dialog, std::function<void()> done) = 0;
};

// Answers from a JSON file holding a queue: each answer is a list of paths, one path, or null
// for a cancelled dialog. Read when the first dialog opens.
class ScriptedDialogs final : public DialogBackend {
 public:
  explicit ScriptedDialogs(std::optional<std::string> script_path) : script_path_(std::move(script_path)) {}
  void open(const OpenDialog&, std::function<void(Picked)> done) override;
  void save(const SaveDialog&, std::function<void(Picked)> done) override;
  void message(const MessageDialog& dialog, std::function<void()> done) override;

 private:
  Picked next(const std::string& step);
  std::optional<std::string> script_path_;
  bool loaded_ = false;
  std::vector<std::optional<std::vector<std::string>>> queue_;
  std::size_t position_ = 0;
};

}  // namespace tessaray::platform
