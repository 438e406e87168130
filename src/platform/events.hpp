// The event channel: named events with a JSON payload, delivered to every page of the host.
#pragma once

#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace tessaray::platform {

class Events {
 public:
  using Sink = std::function<void(const std::string& name, const Json& payload)>;

  // Event names are letters, digits and "-", "/", ":", "_" only (they end up in page script).
  static bool valid_name(std::string_view name);

  // The host delivering events to its pages; until one is set, events are dropped.
  void set_sink(Sink sink);
  // Safe from any thread.
  std::expected<void, std::string> emit(std::string_view name, const Json& payload);

 private:
  std::mutex mutex_;
  Sink sink_;
};

}  // namespace tessaray::platform
