// Opening addresses and files with the system's handlers. Programs are started without a shell
// and detached, so nothing in an address or a path is interpreted as a command.
#include <glib.h>

#include <sstream>

#include "platform/args.hpp"
#include "platform/services/services.hpp"

namespace fs = std::filesystem;

namespace tessaray::platform {

namespace {

// `argv` must hold at least the program's name. Success means the program was started, not that it
// managed to open anything.
std::expected<void, std::string> spawn(const std::vector<std::string>& argv) {
  std::vector<char*> raw;
  // GLib's signature wants non-const pointers. They point into `argv`, which outlives the call.
  for (const auto& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
  raw.push_back(nullptr);
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD GLib detaches the child, so no zombie is left behind.
  if (!g_spawn_async(
          nullptr, raw.data(), nullptr,
          GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDIN_FROM_DEV_NULL),
          nullptr, nullptr, nullptr, &error)) {
    // The text is copied before the error that owns it is freed.
    std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    return std::unexpected("start " + argv.front() + ": " + message);
  }
  return {};
}

// Answers with the resolved path as a JSON text. Callers open that one, so what is opened is the
// path that passed the scope; error texts show the path as the page gave it.
Result checked_path(const Args& args, const PathScope& scope, const std::string& step) {
  auto path = args.text("path");
  if (!path) return fail(path.error());
  if (path->empty() || !fs::path(*path).is_absolute())
    return fail(args.error("path", "expected an absolute path"));
  auto resolved = scope.resolve_allowed(*path);
  if (!resolved) return fail(step + ": path is outside the allowed folders: " + *path);
  std::error_code ec;
  // With `ec` a failed lookup gives false instead of throwing, so a path that cannot be examined
  // counts as missing.
  if (!fs::exists(*resolved, ec)) return fail(step + ": no such file or folder: " + *path);
  return Json(resolved->string());
}

}  // namespace

std::expected<void, std::string> open_in_browser(const std::string& url, std::string_view browser) {
  // $BROWSER: commands separated by ":"; "%s" stands for the address, else it is appended.
  if (!browser.empty()) {
    std::string last_error;
    std::istringstream list{std::string(browser)};
    // For "a:b --new %s" this runs a with the address appended, and only if a cannot be started, b
    // with "--new" and the address.
    for (std::string entry; std::getline(list, entry, ':');) {
      std::vector<std::string> argv;
      std::istringstream words(entry);
      bool substituted = false;
      for (std::string w; words >> w;) {
        // The entry is already split into words here, so an address stays within one argument
        // whatever it contains. Only the first "%s" of a word is replaced.
        if (auto at = w.find("%s"); at != std::string::npos) {
          w.replace(at, 2, url);
          substituted = true;
        }
        argv.push_back(w);
      }
      // Empty entries, as in "a::b", are skipped.
      if (argv.empty()) continue;
      if (!substituted) argv.push_back(url);
      auto started = spawn(argv);
      if (started) return {};
      last_error = started.error();
    }
    // Set only if a command was tried and none started; xdg-open is then not tried. A list of
    // blanks such as ":" leaves it empty and falls through to xdg-open.
    if (!last_error.empty()) return std::unexpected(last_error);
  }
  return spawn({"xdg-open", url});
}

std::expected<void, std::string> open_with_system(const std::string& path_or_url) {
  return spawn({"xdg-open", path_or_url});
}

// `browser` is moved into its handler, but `open_scope` is held by reference and must outlive the
// handlers.
void register_opener_service(Bridge& bridge, const PathScope& open_scope, std::string browser) {
  bridge.add("opener.open_url", RunOn::worker, [browser = std::move(browser)](const Json& json) -> Result {
    Args args("opener.open_url", json);
    auto url = args.text("url");
    if (!url) return fail(url.error());
    // The local cloud's pages (its share page) are plain HTTP on this computer.
    if (!https_or_local_http(*url))
      return fail("open url: only https addresses (or http to this computer) may be opened: " + *url);
    if (auto opened = open_in_browser(*url, browser); !opened) return fail("open url: " + opened.error());
    return Json(nullptr);
  });
  bridge.add("opener.open_path", RunOn::worker, [&open_scope](const Json& json) -> Result {
    Args args("opener.open_path", json);
    auto path = checked_path(args, open_scope, "open path");
    // On failure `path` already holds the error text, so it is passed on as the answer.
    if (!path) return path;
    if (auto opened = open_with_system(path->get<std::string>()); !opened)
      return fail("open path: " + opened.error());
    return Json(nullptr);
  });
  bridge.add("opener.reveal", RunOn::worker, [&open_scope](const Json& json) -> Result {
    Args args("opener.reveal", json);
    auto path = checked_path(args, open_scope, "reveal");
    if (!path) return path;
    fs::path p = path->get<std::string>();
    std::error_code ec;
    // For /d/a.kmz this opens /d; a folder is opened itself. If the check fails, the path is
    // treated as a file.
    fs::path folder = fs::is_directory(p, ec) ? p : p.parent_path();
    if (auto opened = open_with_system(folder.string()); !opened) return fail("reveal: " + opened.error());
    return Json(nullptr);
  });
}

}  // namespace tessaray::platform
