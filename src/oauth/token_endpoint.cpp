/*
 * Posts forms to the token endpoint and turns its JSON answer into typed tokens. post_form reports
 * only transport failures as errors and hands back an answer with any HTTP status, so the caller
 * checks the status before passing the body to parse_token_response. Both return their errors as
 * plain text without saying which step failed, which leaves that prefix to the caller.
 */
#include "token_endpoint.hpp"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "url_encoding.hpp"
#include "utf8.hpp"

namespace tessaray::oauth {
namespace {

// The HTTP client keeps no overall limit on a request; this only bounds a single stalled read or
// write so a dead connection cannot hold a worker thread forever.
constexpr std::chrono::seconds kSocketTimeout{300};

// The HTTP client is built from an origin alone, so a path in the base address is kept apart and
// put before each request path.
struct SplitUrl {
  std::string origin;  // scheme://host[:port]
  std::string path_prefix;
};

SplitUrl split_base_url(const std::string& base_url) {
  const std::size_t scheme_end = base_url.find("://");
  const std::size_t path_start =
      scheme_end == std::string::npos ? std::string::npos : base_url.find('/', scheme_end + 3);
  if (path_start == std::string::npos) return {base_url, ""};
  return {base_url.substr(0, path_start), base_url.substr(path_start)};
}

std::string describe(httplib::Error error) {
  switch (error) {
    case httplib::Error::Connection:
      return "could not connect";
    case httplib::Error::ConnectionTimeout:
      return "connection timed out";
    case httplib::Error::Read:
      return "failed to read the response";
    case httplib::Error::Write:
      return "failed to send the request";
    case httplib::Error::SSLConnection:
      return "TLS handshake failed";
    case httplib::Error::SSLLoadingCerts:
      return "could not load the trusted certificates";
    case httplib::Error::SSLServerVerification:
      return "server certificate verification failed";
    case httplib::Error::Canceled:
      return "request cancelled";
    default:
      return "HTTP client error " + httplib::to_string(error);
  }
}

}  // namespace

std::expected<HttpAnswer, std::string> post_form(
    const std::string& base_url, const std::string& path,
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  const SplitUrl url = split_base_url(base_url);
  httplib::Client client(url.origin);
  if (!client.is_valid()) return std::unexpected("invalid provider address \"" + base_url + "\"");
  client.set_read_timeout(kSocketTimeout);
  client.set_write_timeout(kSocketTimeout);
  // Without this check a self-signed server would receive the form, refresh token included. It has
  // no effect on plain http.
  client.enable_server_certificate_verification(true);

  auto result = client.Post(url.path_prefix + path, form_encode(pairs), "application/x-www-form-urlencoded");
  if (!result) return std::unexpected(describe(result.error()) + " (" + base_url + path + ")");
  return HttpAnswer{result->status, result->body};
}

std::expected<TokenResponse, std::string> parse_token_response(const std::string& body) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(body);
  } catch (const nlohmann::json::parse_error& e) {
    return std::unexpected(valid_utf8(e.what()));  // the message quotes what it last read
  }
  if (!json.is_object()) return std::unexpected("expected a JSON object");

  TokenResponse response;
  const auto access = json.find("access_token");
  if (access == json.end()) return std::unexpected("missing field `access_token`");
  if (!access->is_string()) return std::unexpected("`access_token` is not a string");
  response.access_token = access->get<std::string>();

  const auto refresh = json.find("refresh_token");
  // An explicit null counts as absent: the field stays unset, and a refresh then keeps the token
  // it already has.
  if (refresh != json.end() && !refresh->is_null()) {
    if (!refresh->is_string()) return std::unexpected("`refresh_token` is not a string");
    response.refresh_token = refresh->get<std::string>();
  }

  const auto expires = json.find("expires_in");
  if (expires == json.end()) return std::unexpected("missing field `expires_in`");
  // A negative, fractional or oversized number is not an unsigned integer to the parser.
  if (!expires->is_number_unsigned()) {
    // dump() throws on invalid UTF-8, but parse() has already rejected such input, so any value
    // can be quoted here.
    return std::unexpected("`expires_in` is not an unsigned integer: " + expires->dump());
  }
  response.expires_in = expires->get<std::uint64_t>();
  return response;
}

}  // namespace tessaray::oauth
