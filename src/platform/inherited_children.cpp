#include "platform/inherited_children.hpp"

#include <glib.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>

namespace tessaray::platform {

std::vector<pid_t> current_children() {
  std::vector<pid_t> children;
  std::error_code ec;
  // Each thread lists the children it started; after a restart only the main thread is left,
  // but a child of a thread that has ended moves to another thread of the process.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream in(task.path() / "children");
    for (pid_t pid = 0; in >> pid;) children.push_back(pid);
  }
  return children;
}

std::size_t reap_inherited_children() {
  auto children = current_children();
  for (pid_t pid : children) {
    // GLib waits for the child when it ends (a zombie already ended) and so reaps it.
    g_child_watch_add(
        pid, [](GPid ended, gint, gpointer) { g_spawn_close_pid(ended); }, nullptr);
  }
  if (!children.empty()) spdlog::info("reaping {} process(es) left by the previous program", children.size());
  return children.size();
}

}  // namespace tessaray::platform
