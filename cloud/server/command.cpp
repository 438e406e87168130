/*
 * Gathers commands from RegisterCommand objects into one mutex-guarded list, from which
 * registered_commands() hands out a sorted copy.
 */
#include "cloud/server/command.hpp"

#include <algorithm>
#include <mutex>

namespace tessaray::cloud::server {
namespace {
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
// Built on first use, so a RegisterCommand constructed during static initialisation finds the list
// ready whatever the order of the sources.
std::vector<CommandEntry>& registry() {
  static std::vector<CommandEntry> r;
  return r;
}
}  // namespace

RegisterCommand::RegisterCommand(std::string name, std::string usage,
                                 std::function<int(const std::vector<std::string>&)> run) {
  std::lock_guard lock(registry_mutex());
  registry().push_back({std::move(name), std::move(usage), std::move(run)});
}

std::vector<CommandEntry> registered_commands() {
  std::lock_guard lock(registry_mutex());
  auto out = registry();
  std::sort(out.begin(), out.end(),
            [](const CommandEntry& a, const CommandEntry& b) { return a.name < b.name; });
  return out;
}

}  // namespace tessaray::cloud::server
