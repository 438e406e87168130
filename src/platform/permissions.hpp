// The permission table's scopes: which addresses the HTTP client may reach, which paths the file
// and opener services may touch. Pure checks, no I/O besides resolving symbolic links.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaray::platform {

// An absolute http(s) address split into its parts. Parsing is strict: user info ("a@b"),
// backslashes, white space and control characters are refused, so the host checked is the host
// connected to.
struct Url {
  std::string scheme;  // "http" or "https"
  std::string host;    // lower case
  int port = 0;        // explicit or the scheme's default
  std::string target;  // path and query, at least "/"
};
std::optional<Url> parse_url(std::string_view text);

// HTTPS anywhere; plain HTTP only to this computer ("localhost" or an IPv4 address in 127.0.0.0/8;
// a host name that merely begins with "127." is not). The rule of addresses the shell fetches or
// hands to the browser outside the allow-list.
bool https_or_local_http(std::string_view url);

// Patterns "scheme://host[:port]" where port may be "*" and a "*" in the host stands for one
// label; any path under the pattern is allowed. Scheme and host must match exactly.
class HttpAllowList {
 public:
  explicit HttpAllowList(const std::vector<std::string>& patterns);
  bool allows(const Url& url) const;
  bool allows(std::string_view url) const;

 private:
  struct Pattern {
    std::string scheme, host;
    std::optional<int> port;  // nullopt: any port
    std::string path;         // a path prefix, or empty
  };
  std::vector<Pattern> patterns_;
};

// Folders (each with everything below it) plus single paths the user picked in a dialog.
// Paths are resolved (symbolic links, "." and "..") before they are compared, so neither a
// link nor ".." leads out of a folder.
class PathScope {
 public:
  explicit PathScope(std::vector<std::filesystem::path> folders);
  // A path the user chose in a dialog: allowed until the program exits. A chosen folder
  // allows what is below it.
  void allow_picked(const std::filesystem::path& path);
  // The resolved path when allowed.
  std::optional<std::filesystem::path> resolve_allowed(const std::filesystem::path& path) const;
  bool allows(const std::filesystem::path& path) const { return resolve_allowed(path).has_value(); }

 private:
  std::vector<std::filesystem::path> folders_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> picked_files_, picked_folders_;
};

// Resolves symbolic links of the existing part of an absolute path and normalises the rest.
std::optional<std::filesystem::path> resolve_path(const std::filesystem::path& path);
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// The user's home, Downloads, Desktop and Documents folders.
std::vector<std::filesystem::path> user_folders();

// Where a save starts when the page names no folder: the user's Downloads folder (the desktop's
// own, else ~/Downloads), else the home folder, whichever exists first.
std::filesystem::path downloads_folder();

}  // namespace tessaray::platform
