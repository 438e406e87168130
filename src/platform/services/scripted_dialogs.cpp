/*
 * Plays back dialog answers from a JSON script in place of real dialogs. Open and save dialogs
 * draw from one shared queue, so the script must list answers in the order the dialogs appear,
 * whichever kind they are. Each dialog answers through its callback before the call returns.
 */
#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/services/dialog.hpp"

namespace tessaray::platform {

Picked ScriptedDialogs::next(const std::string& step) {
  if (!script_path_) return std::unexpected(step + ": no dialog in the browser host without a dialog script");
  // The script is read once, at the first open or save dialog; `loaded_` is set only after every
  // answer was accepted.
  if (!loaded_) {
    std::ifstream in(*script_path_, std::ios::binary);
    if (!in) return std::unexpected(step + ": read dialog script: cannot open " + *script_path_);
    // With exceptions off, broken JSON gives a discarded value, which the next check reports as an
    // error text.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_array())
      return std::unexpected(step + ": dialog script: expected a JSON array");
    for (const auto& answer : j) {
      if (answer.is_null()) {
        queue_.emplace_back(std::nullopt);
      } else if (answer.is_string()) {
        queue_.emplace_back(std::vector<std::string>{answer.get<std::string>()});
      } else if (answer.is_array() &&
                 std::ranges::all_of(answer, [](const auto& p) { return p.is_string(); })) {
        queue_.emplace_back(answer.get<std::vector<std::string>>());
      } else {
        return std::unexpected(step + ": dialog script: an answer must be a path, a list of paths or null");
      }
    }
    loaded_ = true;
  }
  if (position_ >= queue_.size()) return std::unexpected(step + ": the dialog script has no answer left");
  auto answer = queue_[position_++];
  // Null becomes an empty list, which is how `Picked` says cancelled; an empty list in the script
  // means the same.
  return answer.value_or(std::vector<std::string>{});
}

void ScriptedDialogs::open(const OpenDialog&, std::function<void(Picked)> done) { done(next("open dialog")); }
void ScriptedDialogs::save(const SaveDialog&, std::function<void(Picked)> done) { done(next("save dialog")); }
// Logs the text and takes no answer from the queue, so scripts need no entry for message dialogs.
void ScriptedDialogs::message(const MessageDialog& dialog, std::function<void()> done) {
  spdlog::info("message dialog: {}", dialog.message);
  done();
}

}  // namespace tessaray::platform
