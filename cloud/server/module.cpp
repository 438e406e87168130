/*
 * Keeps one list of modules for the whole program, filled by RegisterModule constructors and
 * handed out as a sorted copy, both under one mutex.
 */
#include "cloud/server/module.hpp"

#include <algorithm>
#include <mutex>

namespace tessaray::cloud::server {
namespace {
std::mutex& registry_mutex() {
  static std::mutex m;
  return m;
}
// Built on first use, so RegisterModule objects constructed before main() find it ready, whatever
// their source file.
std::vector<ModuleEntry>& registry() {
  static std::vector<ModuleEntry> r;
  return r;
}
}  // namespace

RegisterModule::RegisterModule(std::string name, int order, std::function<std::unique_ptr<Module>()> make) {
  std::lock_guard lock(registry_mutex());
  registry().push_back({std::move(name), order, std::move(make)});
}

std::vector<ModuleEntry> registered_modules() {
  std::lock_guard lock(registry_mutex());
  auto out = registry();
  std::sort(out.begin(), out.end(), [](const ModuleEntry& a, const ModuleEntry& b) {
    return a.order != b.order ? a.order < b.order : a.name < b.name;
  });
  return out;
}

}  // namespace tessaray::cloud::server
