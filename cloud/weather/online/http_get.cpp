#include "cloud/weather/online/http_get.hpp"

#include <httplib.h>

#include <regex>

namespace tessaray::cloud::weather::online {
namespace {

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
  std::string out = body.substr(0, 200);
  for (auto& c : out)
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  return out;
}

}  // namespace

std::expected<std::string, std::string> http_get(const std::string& base_url,
                                                 const std::string& path_and_query,
                                                 const HttpLimits& limits) {
  static const std::regex form(R"((https?://[^/?#]+)(/[^?#]*)?)");
  std::smatch m;
  if (!std::regex_match(base_url, m, form))
    return std::unexpected("\"" + base_url + "\" is not an http(s) address");
  std::string prefix = m[2].matched ? m[2].str() : "";
  while (prefix.ends_with('/')) prefix.pop_back();

  httplib::Client client(m[1].str());
  client.set_connection_timeout(limits.connect);
  client.set_read_timeout(limits.read);
  client.set_follow_location(true);
  auto res = client.Get(prefix + path_and_query);
  if (!res) return std::unexpected(error_text(res.error()));
  if (res->status != 200) {
    auto reason = "HTTP " + std::to_string(res->status);
    if (!res->body.empty()) reason += ": " + excerpt(res->body);
    return std::unexpected(reason);
  }
  return std::move(res->body);
}

}  // namespace tessaray::cloud::weather::online
