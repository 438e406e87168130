/*
 * Checks an event's name and hands the event to the one registered sink, on the thread that called
 * emit().
 */
#include "platform/events.hpp"

namespace tessaray::platform {

bool Events::valid_name(std::string_view name) {
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

void Events::set_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

std::expected<void, std::string> Events::emit(std::string_view name, const Json& payload) {
  if (!valid_name(name)) return std::unexpected("emit event: invalid event name: " + std::string(name));
  Sink sink;
  {
    // The sink is copied under the lock and called outside it, so a sink that itself emits or
    // replaces the sink does not deadlock.
    std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink(std::string(name), payload);
  return {};
}

}  // namespace tessaray::platform
