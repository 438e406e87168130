/*
 * Downloads the body of one address into a sink and follows redirects in its own loop, so that
 * every hop passes the address check before a connection is opened. Each round uses a new client;
 * its response handler records status, redirect target and announced length, and the code after
 * the request decides from these whether to go on, fail or finish. Only the body of a 200 answer
 * reaches the sink.
 */
#include "platform/updater/fetch.hpp"

#include <httplib.h>

#include <charconv>

#include "platform/permissions.hpp"

namespace tessaray::platform::updater {

namespace {

// Answers nullopt when the header is absent, is not wholly a decimal number or does not fit 64
// bits; fetch then has no length to compare with.
std::optional<std::uint64_t> length_of(const httplib::Response& res) {
  if (!res.has_header("Content-Length")) return std::nullopt;
  std::string text = res.get_header_value("Content-Length");
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // from_chars stops at the first character that is no digit without reporting an error: "12abc"
  // gives 12. Only a pointer at the end of the text proves that all of it was read.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return n;
}

// A relative Location is taken against the address it came from.
std::string resolve_location(const Url& from, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  std::string origin = from.scheme + "://" + from.host + ":" + std::to_string(from.port);
  if (location.starts_with('/')) return origin + location;
  // The query is cut off first, since a slash inside it would mislead rfind. From "/a/b?x=/c", the
  // location "d" becomes "/a/d".
  std::string base = from.target.substr(0, from.target.find('?'));
  return origin + base.substr(0, base.rfind('/') + 1) + location;
}

}  // namespace

bool update_address_allowed(std::string_view text) { return https_or_local_http(text); }

std::expected<std::optional<std::uint64_t>, std::string> fetch(const std::string& first_url,
                                                               const BodySink& sink) {
  std::string url = first_url;
  for (int redirects = 0;; ++redirects) {
    auto parsed = parse_url(url);
    if (!parsed || !update_address_allowed(url))
      return std::unexpected("only https addresses (or http to this computer) are used: " + url);
    httplib::Client client(parsed->scheme + "://" + parsed->host + ":" + std::to_string(parsed->port));
    client.set_connection_timeout(30);
    client.set_read_timeout(60);
    // If the library followed redirects itself, their targets would not pass
    // update_address_allowed.
    client.set_follow_location(false);
    client.set_keep_alive(false);
    if (parsed->scheme == "https") client.enable_server_certificate_verification(true);

    int status = 0;
    std::string location;
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    bool stopped_by_sink = false;
    auto result = client.Get(
        parsed->target, httplib::Headers{},
        [&](const httplib::Response& res) {
          status = res.status;
          if (status >= 300 && status < 400) location = res.get_header_value("Location");
          // Answering false cancels the request, so `result` then holds an error although the
          // server did answer. That is why the code below looks at `status` before `result`.
          if (status != 200) return false;
          announced = length_of(res);
          sink.started(announced);
          return true;
        },
        [&](const char* data, std::size_t size) {
          received += size;
          if (sink.chunk(std::string_view(data, size))) return true;
          stopped_by_sink = true;
          return false;
        });
    // Answers without a body (204) may skip the response handler.
    if (result && status == 0) {
      status = result->status;
      if (status >= 300 && status < 400) location = result->get_header_value("Location");
    }
    if (status == 204) return std::optional<std::uint64_t>{};
    if (status >= 300 && status < 400 && !location.empty()) {
      // `redirects` counts those already followed: the fifth is still taken, the sixth is an
      // error.
      if (redirects == 5) return std::unexpected("too many redirects from " + first_url);
      url = resolve_location(*parsed, location);
      continue;
    }
    if (status != 0 && status != 200)
      return std::unexpected(url + " answered HTTP " + std::to_string(status));
    // Has to come before the test of `result`: a stop by the sink also cancels the request and
    // would otherwise be reported as a broken connection.
    if (stopped_by_sink) return std::unexpected(std::string("stopped"));
    if (!result) {
      // A status of 0 means that no answer's headers arrived; otherwise the transfer ended
      // partway.
      if (status == 0)
        return std::unexpected("cannot reach " + url + ": " + httplib::to_string(result.error()));
      return std::unexpected("the connection broke after " + std::to_string(received) + " bytes" +
                             (announced ? " of " + std::to_string(*announced) : std::string()));
    }
    if (announced && received != *announced)
      return std::unexpected("the connection broke after " + std::to_string(received) + " of " +
                             std::to_string(*announced) + " bytes");
    return std::optional<std::uint64_t>{received};
  }
}

}  // namespace tessaray::platform::updater
