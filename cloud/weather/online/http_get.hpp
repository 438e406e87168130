// One GET of a public weather service: an http:// or https:// base address (with or without a
// path) and the path and query to add to it. Certificates of https hosts are checked against the
// system's trust store.
#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace tessaray::cloud::weather::online {

struct HttpLimits {
  std::chrono::seconds connect{10};
  std::chrono::seconds read{90};
};

// The body of a 200 answer; otherwise a short reason ("HTTP 503: …", "could not connect").
std::expected<std::string, std::string> http_get(const std::string& base_url,
                                                 const std::string& path_and_query,
                                                 const HttpLimits& limits = {});

}  // namespace tessaray::cloud::weather::online
