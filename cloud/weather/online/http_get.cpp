/*
 * Fetches one address with a GET, bounded in time and size, and returns the body or a short
 * reason. The base address is split into an origin, to which the one client stays bound, and a
 * path that is put before the requested one. Redirects are followed by hand in a loop, so that
 * each new address can be compared with that origin before anything is sent. A second thread holds
 * the deadline for all hops together and stops the client when it passes.
 */
#include "cloud/weather/online/http_get.hpp"

#include <httplib.h>
#include <strings.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaray::cloud::weather::online {
namespace {

// Redirects followed, not requests sent: the first request comes on top, so at most six are made.
constexpr int max_redirects = 5;

std::string error_text(httplib::Error e) {
  switch (e) {
    case httplib::Error::Connection:
      return "could not connect";
    case httplib::Error::SSLConnection:
      return "the TLS connection failed";
    case httplib::Error::SSLServerVerification:
      return "the server's certificate could not be verified";
    case httplib::Error::Read:
      return "the answer could not be read (timed out or cut off)";
    case httplib::Error::ConnectionTimeout:
      return "the connection timed out";
    default:
      return "the request failed (" + httplib::to_string(e) + ")";
  }
}

// The start of an error body, on one line, for the log.
std::string excerpt(const std::string& body) {
  // At most 200 bytes; a shorter body is taken whole.
  std::string out = body.substr(0, 200);
  for (auto& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

// "scheme://host[:port]" and the path with its query (fragment dropped) of an absolute address.
struct Address {
  std::string origin;
  std::string target;
};

std::optional<Address> split(std::string_view url) {
  std::size_t scheme_end = 0;
  // The size is checked first because a string_view need not end in a null byte.
  if (url.size() >= 7 && strncasecmp(url.data(), "http://", 7) == 0)
    scheme_end = 7;
  else if (url.size() >= 8 && strncasecmp(url.data(), "https://", 8) == 0)
    scheme_end = 8;
  else
    return std::nullopt;
  // The search starts after the scheme, else it would stop at the slashes of "://".
  const auto host_end = url.find_first_of("/?#", scheme_end);
  const auto origin = url.substr(0, host_end);
  if (origin.size() == scheme_end) return std::nullopt;
  // Without a path host_end is npos, and substr would throw on it.
  auto rest = host_end == std::string_view::npos ? std::string_view{} : url.substr(host_end);
  rest = rest.substr(0, rest.find('#'));
  return Address{std::string(origin), std::string(rest)};
}

bool same_origin(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Stops a client's request in flight once the deadline has passed, until disarmed.
class Watchdog {
 public:
  Watchdog(httplib::Client& client, std::chrono::steady_clock::time_point deadline)
      : thread_([this, &client, deadline] {
          std::unique_lock lock(mutex_);
          // True means disarmed before the deadline; false means the deadline passed with the
          // request still running.
          if (wake_.wait_until(lock, deadline, [this] { return done_; })) return;
          // Set before the first stop, so that http_get can tell a stopped request from one that
          // failed by itself.
          fired_ = true;
          // A request between two reads is stopped by the next try.
          while (!wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }))
            client.stop();
        }) {}
  ~Watchdog() {
    {
      // Changed under the lock, so the waiting thread cannot miss it between its check and its
      // sleep.
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  // Declared last: the thread starts at construction and uses the members above, which must exist
  // by then.
  std::thread thread_;
};

}  // namespace

std::expected<std::string, std::string> http_get(const std::string& base_url,
                                                 const std::string& path_and_query,
                                                 const HttpLimits& limits) {
  const auto base = split(base_url);
  // A base with a query is refused, since the path to add would end up inside that query.
  if (!base || base->target.find('?') != std::string::npos)
    return std::unexpected("\"" + base_url + "\" is not an http(s) address");
  // Trailing slashes go, so "/api/" and "/tmy" join to "/api/tmy".
  std::string prefix = base->target;
  while (prefix.ends_with('/')) prefix.pop_back();

  httplib::Client client(base->origin);
  client.set_connection_timeout(limits.connect);
  client.set_read_timeout(limits.read);
  client.set_follow_location(false);
  // Declared after the client, so it is destroyed first and its thread never holds a dead client.
  // The deadline is set once, outside the loop, and so covers redirects too.
  Watchdog watchdog(client, std::chrono::steady_clock::now() + limits.total);

  std::string target = prefix + path_and_query;
  for (int hop = 0;; ++hop) {
    std::string body;
    bool too_large = false;
    auto res = client.Get(target, httplib::Headers{}, [&](const char* data, std::size_t n) {
      // Checked before appending, so the body never grows past the limit; returning false cancels
      // the transfer.
      if (body.size() + n > limits.max_answer) {
        too_large = true;
        return false;
      }
      body.append(data, n);
      return true;
    });
    // The order matters: a cancelled or stopped transfer also leaves an error in the result, so
    // both causes are tested before the general error text.
    if (too_large)
      return std::unexpected("the answer is larger than " + std::to_string(limits.max_answer >> 20) + " MB");
    if (watchdog.fired())
      return std::unexpected("no complete answer within " + std::to_string(limits.total.count()) + " s");
    if (!res) return std::unexpected(error_text(res.error()));
    const int status = res->status;
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      if (hop == max_redirects) return std::unexpected("too many redirects");
      const auto location = res->get_header_value("Location");
      // "//host/path" names another host, so it is not taken as a local path; split then refuses
      // it for lack of a scheme.
      if (location.starts_with('/') && !location.starts_with("//")) {
        // The location is a full path on the server, so the base prefix is not added again.
        target = location.substr(0, location.find('#'));
        continue;
      }
      const auto next = split(location);
      if (!next || !same_origin(next->origin, base->origin))
        return std::unexpected("redirected away from " + base->origin + " (to " + excerpt(location) + ")");
      target = next->target.empty() ? "/" : next->target;
      continue;
    }
    // Other success codes, such as 204, count as failures too.
    if (status != 200) {
      auto reason = "HTTP " + std::to_string(status);
      if (!body.empty()) reason += ": " + excerpt(body);
      return std::unexpected(reason);
    }
    return body;
  }
}

}  // namespace tessaray::cloud::weather::online
