/*
 * Settles the server's configuration in stages. default_config() fills a Config from the built-in
 * settings and the environment, and apply_serve_flags() overwrites single fields of it from the
 * command line, so the flags belong after the defaults. resolve_addresses() comes last, once the
 * socket is bound, because the addresses still empty by then are derived from the real port. Bad
 * environment numbers are logged and skipped, while a bad flag ends the parsing with an error
 * text.
 */
#include "cloud/server/config.hpp"

#include <spdlog/spdlog.h>

#include <charconv>
#include <cstdlib>
#include <map>

#include "cloud/store/database.hpp"
#include "tessaray/settings.hpp"

namespace tessaray::cloud::server {
namespace fs = std::filesystem;

namespace {

// The whole text has to be a number: from_chars stops at the first foreign character, so "30s"
// leaves p before the end and gives nullopt. Leading spaces, a plus sign and values too large for
// long long are refused too; a minus is accepted, so callers check the range.
std::optional<long long> parse_number(const std::string& s) {
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string without_trailing_slash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

bool is_http_url(const std::string& s) { return s.starts_with("http://") || s.starts_with("https://"); }

}  // namespace

const char* process_environment(const char* name) { return std::getenv(name); }

// A variable that is set but empty counts as unset and falls through to the next choice.
fs::path default_data_dir(const EnvLookup& env) {
  if (const char* xdg = env("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "tessaray-cloud";
  if (const char* home = env("HOME"); home && *home)
    return fs::path(home) / ".local" / "share" / "tessaray-cloud";
  return fs::current_path() / "tessaray-cloud-data";
}

std::expected<std::pair<std::string, int>, std::string> parse_listen(const std::string& text) {
  // The last colon splits host from port, so "[::1]:8787" gives the host "[::1]", brackets kept,
  // and port 8787. An empty host, as in ":8787", is refused.
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0)
    return std::unexpected("expected HOST:PORT, got \"" + text + "\"");
  const auto port = parse_number(text.substr(colon + 1));
  // Port 0 is allowed: the system then picks a free port, which resolve_addresses() learns as
  // bound_port.
  if (!port || *port < 0 || *port > 65535) return std::unexpected("invalid port in \"" + text + "\"");
  return std::pair{text.substr(0, colon), static_cast<int>(*port)};
}

Config default_config(const EnvLookup& env) {
  Config c;
  auto listen = parse_listen(std::string(settings::cloud_listen));
  c.listen_host = listen ? listen->first : "127.0.0.1";
  c.listen_port = listen ? listen->second : 8787;
  c.data_dir = default_data_dir(env);
  c.oauth_client_id = std::string(settings::oauth_client_id);

  // A number from the environment within [low, high]; a bad one is logged and left out.
  auto number = [&env](const char* name, long long low, long long high) -> std::optional<long long> {
    const char* text = env(name);
    if (!text || !*text) return std::nullopt;
    const auto n = parse_number(text);
    // Out of range is treated like unreadable: "300" for TESSARAY_CLOUD_RUN_WORKERS logs a warning
    // and run_workers keeps its default.
    if (!n || *n < low || *n > high) {
      spdlog::warn("{} must be {} to {}, not \"{}\"; ignored", name, low, high, text);
      return std::nullopt;
    }
    return n;
  };
  if (const auto n = number("TESSARAY_CLOUD_RUN_WORKERS", 0, 256)) c.run_workers = static_cast<int>(*n);
  if (const auto n = number("TESSARAY_CLOUD_RUN_LEASE_MS", 200, 3'600'000))
    c.run_lease = std::chrono::milliseconds{*n};
  for (const char* name : {"AWS_ACCESS_KEY_ID", "AWS_SECRET_ACCESS_KEY", "AWS_SESSION_TOKEN"})
    if (const char* v = env(name); v && *v) c.s3_environment_credentials[name] = v;
  return c;
}

void Config::resolve_addresses(int bound_port) {
  const std::string default_public(settings::cloud_public_base_url);
  const auto default_listen = parse_listen(std::string(settings::cloud_listen));
  // Compares the bound port, not listen_port, which may still be 0.
  const bool on_default_address =
      default_listen && default_listen->first == listen_host && default_listen->second == bound_port;
  // A wildcard listen address is not an address to hand out; the loopback one is.
  const bool wildcard = listen_host == "0.0.0.0" || listen_host == "::" || listen_host == "[::]";
  const std::string host = wildcard ? "127.0.0.1" : listen_host;
  if (public_base_url.empty())
    public_base_url =
        on_default_address ? default_public : "http://" + host + ":" + std::to_string(bound_port);
  // Trimmed before storage_default() appends to it, so a suffix that starts with a slash does not
  // produce two.
  public_base_url = without_trailing_slash(public_base_url);

  // The storage defaults hang off the default public address; move them with it.
  auto storage_default = [&](std::string_view configured) {
    std::string s(configured);
    if (s.starts_with(default_public)) return public_base_url + s.substr(default_public.size());
    return s;
  };
  if (projects_storage_base_url.empty())
    projects_storage_base_url = storage_default(settings::cloud_projects_storage_base_url);
  if (support_storage_base_url.empty())
    support_storage_base_url = storage_default(settings::cloud_support_storage_base_url);
  projects_storage_base_url = without_trailing_slash(projects_storage_base_url);
  support_storage_base_url = without_trailing_slash(support_storage_base_url);
}

std::string serve_usage() {
  // Written by hand, so an option added to apply_serve_flags() has to be added here as well.
  return "usage: tessaray-cloud serve [--listen HOST:PORT] [--data DIR] [--database postgresql://...]\n"
         "                            [--public-base-url URL]\n"
         "                            [--projects-storage-base-url URL] [--support-storage-base-url URL]\n"
         "                            [--client-id ID] [--token-lifetime SECONDS]\n"
         "                            [--refresh-token-lifetime SECONDS] [--download-url-lifetime SECONDS]\n"
         "                            [--upload-url-lifetime SECONDS] [--workers N]\n"
         "                            [--run-workers N] [--pvgis-url URL] [--nasa-power-url URL]\n"
         "                            [--max-connections N] [--keep-alive-timeout SECONDS]\n"
         "                            [--header-timeout SECONDS] [--body-timeout SECONDS]\n"
         "                            [--objects s3://BUCKET --s3-endpoint URL [--s3-region REGION]\n"
         "                             [--s3-credentials FILE]]\n"
         "  S3 credentials come from FILE (AWS_ACCESS_KEY_ID=..., AWS_SECRET_ACCESS_KEY=... lines) or\n"
         "  from the environment variables of those names.\n";
}

// Flags are applied from left to right, so a repeated one takes its last value. After an error, c
// already holds the flags that came before it.
std::expected<void, std::string> apply_serve_flags(Config& c, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i], value;
    if (!name.starts_with("--")) return std::unexpected("unexpected argument \"" + name + "\"");
    // Splits at the first "=", so a value may itself contain one, as in the query of a database
    // URL. The form "--data=" yields an empty value, which is why options check for it.
    if (const auto eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    } else {
      if (i + 1 >= args.size()) return std::unexpected(name + " needs a value");
      // The next argument is taken as the value whatever it looks like, and ++i keeps the loop
      // from reading it again as a flag.
      value = args[++i];
    }
    auto seconds = [&](std::chrono::seconds& out) -> std::expected<void, std::string> {
      const auto n = parse_number(value);
      // The range is one second to ten years of 365 days, 315,360,000 seconds; out is written only
      // when the number passes.
      if (!n || *n < 1 || *n > 10LL * 365 * 24 * 3600)
        return std::unexpected(name + " expects a number of seconds");
      out = std::chrono::seconds{*n};
      return {};
    };
    auto url = [&](std::string& out) -> std::expected<void, std::string> {
      if (!is_http_url(value)) return std::unexpected(name + " expects an http:// or https:// address");
      out = value;
      return {};
    };
    // Starts as success. Only the url() and seconds() helpers set it, and the check after the
    // chain returns their error; the other branches return theirs directly.
    std::expected<void, std::string> r;
    if (name == "--listen") {
      auto l = parse_listen(value);
      if (!l) return std::unexpected("--listen: " + l.error());
      c.listen_host = l->first;
      c.listen_port = l->second;
    } else if (name == "--data") {
      if (value.empty()) return std::unexpected("--data needs a directory");
      c.data_dir = value;
    } else if (name == "--database") {
      if (!store::is_postgresql_url(value)) return std::unexpected("--database expects a postgresql:// URL");
      c.database = value;
    } else if (name == "--objects") {
      if (!value.starts_with("s3://") || value.size() <= 5)
        return std::unexpected("--objects expects s3://BUCKET");
      c.objects = value;
    } else if (name == "--s3-endpoint") {
      r = url(c.s3_endpoint);
    } else if (name == "--s3-region") {
      if (value.empty()) return std::unexpected("--s3-region needs a value");
      c.s3_region = value;
    } else if (name == "--s3-credentials") {
      if (value.empty()) return std::unexpected("--s3-credentials needs a file");
      c.s3_credentials_file = value;
    } else if (name == "--public-base-url") {
      r = url(c.public_base_url);
    } else if (name == "--projects-storage-base-url") {
      r = url(c.projects_storage_base_url);
    } else if (name == "--support-storage-base-url") {
      r = url(c.support_storage_base_url);
    } else if (name == "--client-id") {
      if (value.empty()) return std::unexpected("--client-id needs a value");
      c.oauth_client_id = value;
    } else if (name == "--token-lifetime") {
      r = seconds(c.token_lifetime);
    } else if (name == "--refresh-token-lifetime") {
      r = seconds(c.refresh_token_lifetime);
    } else if (name == "--download-url-lifetime") {
      r = seconds(c.download_url_lifetime);
    } else if (name == "--upload-url-lifetime") {
      r = seconds(c.upload_url_lifetime);
    } else if (name == "--pvgis-url" || name == "--nasa-power-url") {
      // An empty address turns the service off.
      auto& out = name == "--pvgis-url" ? c.pvgis_url : c.nasa_power_url;
      // Tested before url(), which would refuse an empty text for lacking a scheme.
      if (value.empty())
        out.clear();
      else
        r = url(out);
    } else if (name == "--run-workers") {
      const auto n = parse_number(value);
      // Zero is valid here, unlike for --workers: the server then computes no runs itself, and
      // workers in other processes sharing the database can take them.
      if (!n || *n < 0 || *n > 256) return std::unexpected("--run-workers expects 0 to 256");
      c.run_workers = static_cast<int>(*n);
    } else if (name == "--workers") {
      const auto n = parse_number(value);
      if (!n || *n < 1 || *n > 256) return std::unexpected("--workers expects 1 to 256");
      c.worker_threads = static_cast<int>(*n);
    } else if (name == "--max-connections") {
      const auto n = parse_number(value);
      if (!n || *n < 1 || *n > 1'000'000) return std::unexpected("--max-connections expects 1 to 1000000");
      c.max_connections = static_cast<int>(*n);
    } else if (name == "--keep-alive-timeout" || name == "--header-timeout" || name == "--body-timeout") {
      std::chrono::seconds s{};
      r = seconds(s);
      auto& out = name == "--keep-alive-timeout" ? c.keep_alive_timeout
                  : name == "--header-timeout"   ? c.header_timeout
                                                 : c.body_timeout;
      // The number is read into s first, so a refused value leaves the timeout as it was while r
      // carries the error on.
      if (r) out = s;
    } else {
      return std::unexpected("unknown option " + name);
    }
    if (!r) return r;
  }
  return {};
}

}  // namespace tessaray::cloud::server
