// Fetching the manifest and the package: HTTPS (or plain HTTP to a loopback address only), with
// up to five redirects, each checked by the same rule. The body goes to a sink chunk by chunk.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tessaray::platform::updater {

// HTTPS anywhere; HTTP only to 127.0.0.0/8, ::1 or localhost.
bool update_address_allowed(std::string_view url);

struct BodySink {
  // Once, when the answer's headers arrived: the length it announces, if any.
  std::function<void(std::optional<std::uint64_t> content_length)> started = [](auto) {};
  // Each chunk of the body; answering false stops the transfer.
  std::function<bool(std::string_view chunk)> chunk;
};

// Errors are causes without a step ("cannot reach URL: Connection", "URL answered HTTP 404",
// "the connection broke after N of M bytes"). Answers the number of body bytes, or nullopt when the
// server answered 204 (nothing to fetch).
std::expected<std::optional<std::uint64_t>, std::string> fetch(const std::string& url, const BodySink& sink);

}  // namespace tessaray::platform::updater
