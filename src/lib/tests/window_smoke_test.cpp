// The window host under a virtual display (run through xvfb-run): the window titled "Tessaray"
// appears, the embedded page loads, its script reaches the shell through the bridge, and a menu
// accelerator emits its menu event.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "lib/testing/child_process.hpp"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;

namespace {

struct Found {
  bool present = false;
  Window id = 0;
  int width = 0, height = 0;
};

// Looks for a top-level window by its title.
Found find_window(Display* display, const std::string& title) {
  Found found;
  std::function<void(Window)> walk = [&](Window w) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
      if (title == name) {
        XWindowAttributes attrs;
        XGetWindowAttributes(display, w, &attrs);
        found = {true, w, attrs.width, attrs.height};
      }
      XFree(name);
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, w, &root, &parent, &children, &count)) {
      for (unsigned i = 0; i < count; ++i) walk(children[i]);
      if (children) XFree(children);
    }
  };
  walk(DefaultRootWindow(display));
  return found;
}

}  // namespace

TEST(WindowHost, WindowAppearsAndThePageTalksToTheShell) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  fs::path home = fs::temp_directory_path() / ("tx-window-" + std::to_string(::getpid()));
  fs::create_directories(home);
  std::map<std::string, std::string> env = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"TESSARAY_LOG", "debug"},
      {"TESSARAY_LOG_STYLE", "never"},
      {"TESSARAY_BROWSER_HOST", ""},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
  };
  // WebKit's sandbox cannot start as root inside a test container; this is for the test only.
  if (::geteuid() == 0) env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";

  tessaray::testing::ChildProcess shell(TESSARAY_EXE, env);
  ASSERT_TRUE(shell.started());
  bool loaded = false, bridged = false;
  std::string log;
  // A generous guard against a hang, not a measure of speed.
  auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!(loaded && bridged) && std::chrono::steady_clock::now() < guard) {
    auto line = shell.next_line(std::chrono::seconds(5));
    if (!line) {
      if (::kill(shell.pid(), 0) != 0) break;
      continue;
    }
    log += *line + "\n";
    if (line->find("page loaded: tessaray://app/index.html") != std::string::npos) loaded = true;
    if (line->find("command get_client_info") != std::string::npos) bridged = true;
  }
  EXPECT_TRUE(loaded) << log;
  EXPECT_TRUE(bridged) << log;

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Found window = find_window(display, "Tessaray");
  EXPECT_TRUE(window.present);
  EXPECT_GE(window.width, 1280);
  EXPECT_GE(window.height, 640);

  // Ctrl+O, the accelerator of File > Open KMZ, emits the menu event.
  if (window.present) {
    XSetInputFocus(display, window.id, RevertToParent, CurrentTime);
    auto key = [&](KeySym sym, bool down) {
      XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, 0);
    };
    key(XK_Control_L, true);
    key(XK_o, true);
    key(XK_o, false);
    key(XK_Control_L, false);
    XFlush(display);
    bool emitted = false;
    while (!emitted && std::chrono::steady_clock::now() < guard) {
      auto line = shell.next_line(std::chrono::seconds(5));
      if (!line) break;
      log += *line + "\n";
      emitted = line->find("menu event menu:file/open_kmz") != std::string::npos;
    }
    EXPECT_TRUE(emitted) << log;
  }
  XCloseDisplay(display);

  shell.stop();
  fs::remove_all(home);
}
