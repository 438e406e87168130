// One GET of a public weather service: an http:// or https:// base address (with or without a
// path) and the path and query to add to it. Certificates of https hosts are checked against the
// system's trust store.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>

namespace tessaray::cloud::weather::online {

struct HttpLimits {
  std::chrono::seconds connect{10};
  // The longest wait for the next bytes of an answer.
  std::chrono::seconds read{90};
  // The whole fetch, redirects included: a service that trickles is given up after this.
  std::chrono::seconds total{180};
  // The largest answer kept; a larger one is given up as it arrives. A year of either service
  // is a few megabytes.
  std::size_t max_answer = 32u << 20;
};

// The body of a 200 answer; otherwise a short reason ("HTTP 503: …", "could not connect").
// Redirects are followed only to the same scheme, host and port (at most 5 of them).
std::expected<std::string, std::string> http_get(const std::string& base_url,
                                                 const std::string& path_and_query,
                                                 const HttpLimits& limits = {});

}  // namespace tessaray::cloud::weather::online
