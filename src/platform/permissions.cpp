/*
 * Decides whether an address or a file path may be used; what cannot be parsed or resolved is
 * refused. Requested addresses and allow-list patterns both go through split, so they are
 * lower-cased and checked alike before they are compared. Paths are resolved on both sides and
 * then compared element by element. PathScope combines folders fixed at construction, read without
 * a lock, with picked paths that can grow at run time and are guarded by mutex_.
 */
#include "platform/permissions.hpp"

#include <arpa/inet.h>
#include <glib.h>

#include <algorithm>
#include <charconv>

namespace fs = std::filesystem;

namespace tessaray::platform {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

int default_port(std::string_view scheme) { return scheme == "https" ? 443 : 80; }

// Expects lower-case input. "*" passes for the sake of patterns, and parse_url refuses it
// afterwards; brackets do not pass, so an IPv6 literal such as "[::1]" is refused.
bool host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == '*';
}

// Splits "scheme://authority/rest"; port text kept raw for the pattern parser.
struct Parts {
  std::string scheme, host, port, target;
};
std::optional<Parts> split(std::string_view text) {
  // The unsigned type matters: as a negative char, a UTF-8 byte above 0x7f would count as a
  // control character.
  for (unsigned char c : text)
    if (c <= 0x20 || c == 0x7f || c == '\\') return std::nullopt;
  auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  Parts p;
  p.scheme = lower(text.substr(0, sep));
  if (p.scheme != "http" && p.scheme != "https") return std::nullopt;
  std::string_view rest = text.substr(sep + 3);
  auto end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, end);
  std::string_view tail = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
  if (authority.find('@') != std::string_view::npos) return std::nullopt;
  auto colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  if (colon != std::string_view::npos) p.port = authority.substr(colon + 1);
  p.host = lower(host);
  if (p.host.empty() || !std::ranges::all_of(p.host, host_char)) return std::nullopt;
  std::string target(tail.substr(0, tail.find('#')));
  if (target.empty() || target.front() == '?') target.insert(target.begin(), '/');
  p.target = target;
  return p;
}

// The whole text must be a number in range: "80x" leaves a rest, "0" and "65536" are out of range,
// and a number too big for int sets ec.
std::optional<int> parse_port(std::string_view text) {
  int port = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || ptr != text.data() + text.size() || port < 1 || port > 65535) return std::nullopt;
  return port;
}

// "*" matches one host label (no dots).
bool host_matches(std::string_view pattern, std::string_view host) {
  if (pattern.empty()) return host.empty();
  if (pattern.front() == '*') {
    // The star takes at least one character and stops at a dot, trying each length in turn.
    // "*.example.com" matches "a.example.com", but not "example.com" or "a.b.example.com".
    for (std::size_t n = 1; n <= host.size() && host[n - 1] != '.'; ++n)
      if (host_matches(pattern.substr(1), host.substr(n))) return true;
    return false;
  }
  return !host.empty() && pattern.front() == host.front() && host_matches(pattern.substr(1), host.substr(1));
}

// True when a path has "." or ".." segments (also percent-encoded), which a server would fold
// into another path than the one checked.
bool has_dot_segments(std::string path) {
  std::string lowered = lower(path);
  // Lower-casing first lets one search find "%2E" too: "/v1/%2E./x" becomes "/v1/../x". Each
  // replacement shortens the text, so the loop ends.
  for (std::size_t at; (at = lowered.find("%2e")) != std::string::npos;) lowered.replace(at, 3, ".");
  std::size_t start = 0;
  while (start <= lowered.size()) {
    auto end = lowered.find('/', start);
    std::string_view segment =
        std::string_view(lowered).substr(start, end == std::string::npos ? end : end - start);
    if (segment == "." || segment == "..") return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::optional<Url> parse_url(std::string_view text) {
  auto p = split(text);
  if (!p || p->host.find('*') != std::string::npos) return std::nullopt;
  Url url{p->scheme, p->host, default_port(p->scheme), p->target};
  if (!p->port.empty()) {
    auto port = parse_port(p->port);
    if (!port) return std::nullopt;
    url.port = *port;
  }
  return url;
}

bool https_or_local_http(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return false;
  if (url->scheme == "https" || url->host == "localhost") return true;
  in_addr address{};
  return ::inet_pton(AF_INET, url->host.c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

HttpAllowList::HttpAllowList(const std::vector<std::string>& patterns) {
  for (const auto& text : patterns) {
    auto p = split(text);
    if (!p) continue;  // a malformed pattern allows nothing
    // Without a port the pattern covers just the scheme's default, 443 for https; "*" clears it to
    // mean any.
    Pattern pattern{p->scheme, p->host, default_port(p->scheme), {}};
    if (p->port == "*") {
      pattern.port.reset();
    } else if (!p->port.empty()) {
      auto port = parse_port(p->port);
      if (!port) continue;
      pattern.port = *port;
    }
    std::string path = p->target.substr(0, p->target.find('?'));
    while (!path.empty() && (path.back() == '/' || path.back() == '*')) path.pop_back();
    pattern.path = path;
    patterns_.push_back(std::move(pattern));
  }
}

// The prefix must end at a segment border: "/v1" allows "/v1" and "/v1/users" but not "/v10". Dot
// segments matter only when a path is required, and the query is not examined.
bool HttpAllowList::allows(const Url& url) const {
  std::string path = url.target.substr(0, url.target.find('?'));
  return std::ranges::any_of(patterns_, [&](const Pattern& p) {
    if (p.scheme != url.scheme || !host_matches(p.host, url.host)) return false;
    if (p.port && *p.port != url.port) return false;
    if (p.path.empty()) return true;
    return !has_dot_segments(path) && (path == p.path || path.starts_with(p.path + "/"));
  });
}

bool HttpAllowList::allows(std::string_view url) const {
  auto parsed = parse_url(url);
  return parsed && allows(*parsed);
}

std::optional<fs::path> resolve_path(const fs::path& path) {
  if (!path.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return std::nullopt;
  // A link whose target does not exist yet is left unresolved by weakly_canonical; follow it
  // by hand so that writing through it cannot create a file outside the scope.
  auto is_link = [](const fs::path& p) {
    std::error_code ignored;  // a missing path is simply not a link
    return fs::is_symlink(fs::symlink_status(p, ignored));
  };
  // Follows at most 40 links, then refuses, so a chain of links cannot keep the loop running.
  for (int hops = 0; is_link(resolved); ++hops) {
    if (hops == 40) return std::nullopt;
    fs::path target = fs::read_symlink(resolved, ec);
    if (ec) return std::nullopt;
    // A relative target counts from the link's own folder, not from the current directory.
    resolved = fs::weakly_canonical(target.is_absolute() ? target : resolved.parent_path() / target, ec);
    if (ec) return std::nullopt;
  }
  return resolved.lexically_normal();
}

// Comparing whole elements keeps "/home/ab" out of "/home/a"; the folder itself counts as within.
// Both paths should already be resolved, as ".." is compared as a plain name.
bool is_within(const fs::path& path, const fs::path& folder) {
  auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A trailing separator of the folder shows up as one empty element.
  return f == folder.end() || (std::next(f) == folder.end() && f->empty());
}

PathScope::PathScope(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

void PathScope::allow_picked(const fs::path& path) {
  auto resolved = resolve_path(path);
  if (!resolved) return;
  std::error_code ec;
  std::lock_guard lock(mutex_);
  // A path that does not exist yet, such as a new save target, is kept as a file and so allows
  // just itself.
  if (fs::is_directory(*resolved, ec))
    picked_folders_.push_back(*resolved);
  else
    picked_files_.push_back(*resolved);
}

std::optional<fs::path> PathScope::resolve_allowed(const fs::path& path) const {
  auto resolved = resolve_path(path);
  if (!resolved) return std::nullopt;
  for (const auto& folder : folders_) {
    // Resolved at each check, so a folder created or relinked after construction is judged by its
    // present state.
    auto root = resolve_path(folder);
    if (root && is_within(*resolved, *root)) return resolved;
  }
  std::lock_guard lock(mutex_);
  if (std::ranges::find(picked_files_, *resolved) != picked_files_.end()) return resolved;
  for (const auto& folder : picked_folders_)
    if (is_within(*resolved, folder)) return resolved;
  return std::nullopt;
}

// Entries may repeat or not exist. Folders below home are listed as well because one may be a link
// leading out of it, and would then resolve to a place home does not cover.
std::vector<fs::path> user_folders() {
  std::vector<fs::path> folders;
  if (const char* home = g_get_home_dir(); home && *home) {
    folders.emplace_back(home);
    folders.push_back(fs::path(home) / "Downloads");
    folders.push_back(fs::path(home) / "Desktop");
    folders.push_back(fs::path(home) / "Documents");
  }
  for (auto dir : {G_USER_DIRECTORY_DOWNLOAD, G_USER_DIRECTORY_DESKTOP, G_USER_DIRECTORY_DOCUMENTS})
    if (const char* p = g_get_user_special_dir(dir)) folders.emplace_back(p);
  return folders;
}

fs::path downloads_folder() {
  std::vector<fs::path> candidates;
  if (const char* p = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); p && *p) candidates.emplace_back(p);
  const char* home = g_get_home_dir();
  if (home && *home) candidates.push_back(fs::path(home) / "Downloads");
  if (home && *home) candidates.emplace_back(home);
  std::error_code ec;
  for (const fs::path& c : candidates)
    if (c.is_absolute() && fs::is_directory(c, ec)) return c;
  // When no candidate exists the last one is returned, which is home if it is known.
  return candidates.empty() ? fs::path("/") : candidates.back();
}

}  // namespace tessaray::platform
