// The real window under a virtual display (run through xvfb-run), signed in to a throw-away local
// cloud: Ctrl+K opens the command palette and a second Ctrl+K closes it. The menu's accelerators
// run before the web view sees a key, so this holds only while Ctrl+K is left to the page.
// The palette's state is read off the window's pixels: its overlay dims the whole window.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <spawn.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "lib/testing/child_process.hpp"

// Last: Xlib defines macros (None, Bool) that clash with other headers.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

// The local cloud with its output in a file; stopped with the test.
class Cloud {
 public:
  Cloud(const fs::path& data, int port) : log_(data / "cloud.log") {
    fs::create_directories(data);
    std::vector<std::string> args = {
        TESSARAY_CLOUD_EXE, "serve",       "--listen",     "127.0.0.1:" + std::to_string(port),
        "--data",           data.string(), "--pvgis-url=", "--nasa-power-url="};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Cloud() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50 && ::waitpid(pid_, nullptr, WNOHANG) != pid_; ++i) usleep(100'000);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
};

// base64url(SHA-256(verifier)), the S256 code challenge.
std::string s256_challenge(const std::string& verifier) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
  unsigned char text[64] = {};
  int n = EVP_EncodeBlock(text, digest, sizeof digest);
  std::string out(reinterpret_cast<char*>(text), std::size_t(n));
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  return out.substr(0, out.find('='));
}

// Signs up on the cloud's own sign-in service the way the program's loopback sign-in does (PKCE
// code, then tokens) and returns the token endpoint's answer; an error text on failure.
std::expected<nlohmann::json, std::string> sign_up(int port) {
  httplib::Client cloud("127.0.0.1", port);
  cloud.set_connection_timeout(5);
  cloud.set_read_timeout(15);
  const std::string verifier = "window-palette-test-verifier-0123456789abcdefghij";
  const std::string redirect = "http://127.0.0.1:53299";
  httplib::Params form = {{"response_type", "code"},
                          {"client_id", TESSARAY_OAUTH_CLIENT_ID},
                          {"redirect_uri", redirect},
                          {"scope", "profile email offline_access"},
                          {"state", "s"},
                          {"code_challenge", s256_challenge(verifier)},
                          {"code_challenge_method", "S256"},
                          {"action", "signup"},
                          {"name", "Ada Lovelace"},
                          {"email", "ada@example.com"},
                          {"password", "correct horse battery"}};
  auto authorized = cloud.Post("/oauth/authorize", form);
  if (!authorized || authorized->status != 302) return std::unexpected("sign-up did not redirect");
  std::string location = authorized->get_header_value("Location");
  auto at = location.find("code=");
  if (at == std::string::npos) return std::unexpected("no code in " + location);
  std::string code = location.substr(at + 5, location.find('&', at) - at - 5);
  auto tokens = cloud.Post("/oauth/token", httplib::Params{{"grant_type", "authorization_code"},
                                                           {"client_id", TESSARAY_OAUTH_CLIENT_ID},
                                                           {"code", code},
                                                           {"redirect_uri", redirect},
                                                           {"code_verifier", verifier}});
  if (!tokens || tokens->status != 200) return std::unexpected("the token endpoint refused the code");
  return nlohmann::json::parse(tokens->body);
}

std::string utc_in(std::chrono::seconds from_now) {
  std::time_t t = std::time(nullptr) + from_now.count();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
  return text;
}

Window find_window(Display* display, const std::string& title) {
  Window found = 0;
  std::function<void(Window)> walk = [&](Window w) {
    char* name = nullptr;
    if (XFetchName(display, w, &name) && name) {
      if (title == name) found = w;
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

using Pixels = std::vector<std::uint32_t>;

Pixels grab(Display* display, Window window) {
  XWindowAttributes attrs;
  XGetWindowAttributes(display, window, &attrs);
  XImage* image = XGetImage(display, window, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
  if (!image) return {};
  Pixels pixels;
  pixels.reserve(std::size_t(attrs.width) * attrs.height);
  for (int y = 0; y < attrs.height; ++y)
    for (int x = 0; x < attrs.width; ++x) pixels.push_back(std::uint32_t(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return pixels;
}

// The share of pixels that differ.
double difference(const Pixels& a, const Pixels& b) {
  if (a.size() != b.size() || a.empty()) return 1.0;
  std::size_t differ = 0;
  for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
  return double(differ) / double(a.size());
}

// Waits (at most `limit`) until the window shows the same picture twice, 400 ms apart.
std::optional<Pixels> settled(Display* display, Window window, std::chrono::seconds limit) {
  auto until = Clock::now() + limit;
  Pixels last = grab(display, window);
  while (Clock::now() < until) {
    std::this_thread::sleep_for(400ms);
    Pixels now = grab(display, window);
    if (difference(now, last) == 0.0) return now;
    last = std::move(now);
  }
  return std::nullopt;
}

void ctrl_k(Display* display) {
  auto key = [&](KeySym sym, bool down) {
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, sym), down, 0);
  };
  key(XK_Control_L, true);
  key(XK_k, true);
  key(XK_k, false);
  key(XK_Control_L, false);
  XFlush(display);
}

}  // namespace

TEST(WindowHost, CtrlKTwiceOpensAndClosesTheCommandPalette) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  fs::path home = fs::temp_directory_path() / ("tx-palette-" + std::to_string(::getpid()));
  fs::create_directories(home);
  int port = free_port();
  ASSERT_NE(port, 0);
  Cloud cloud(home / "cloud", port);

  // The cloud is up once its sign-in service answers.
  std::expected<nlohmann::json, std::string> tokens = std::unexpected("the cloud did not start");
  for (auto until = Clock::now() + 30s; Clock::now() < until; std::this_thread::sleep_for(250ms)) {
    httplib::Client probe("127.0.0.1", port);
    probe.set_connection_timeout(1);
    if (probe.Get("/oauth/authorize")) {
      tokens = sign_up(port);
      break;
    }
  }
  ASSERT_TRUE(tokens) << tokens.error() << "\n" << cloud.log();

  // Signed in as the program would have stored it.
  fs::create_directories(home / "config" / "Tessaray");
  std::ofstream(home / "config" / "Tessaray" / "credentials")
      << "access_token = '" << (*tokens)["access_token"].get<std::string>() << "'\n"
      << "refresh_token = '" << (*tokens)["refresh_token"].get<std::string>() << "'\n"
      << "access_token_expires_at = '" << utc_in(std::chrono::seconds((*tokens)["expires_in"].get<long>()))
      << "'\n";

  std::map<std::string, std::string> env = {
      {"HOME", home.string()},
      {"XDG_CONFIG_HOME", (home / "config").string()},
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"TESSARAY_LOG", "debug"},
      {"TESSARAY_LOG_STYLE", "never"},
      {"TESSARAY_BROWSER_HOST", ""},
      {"TESSARAY_CLOUD_URL", "http://127.0.0.1:" + std::to_string(port)},
      {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
  };
  // WebKit's sandbox cannot start as root inside a test container; this is for the test only.
  if (::geteuid() == 0) env["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1";
  tessaray::testing::ChildProcess shell(TESSARAY_EXE, env);
  ASSERT_TRUE(shell.started());

  // A generous guard against a hang, not a measure of speed.
  auto guard = Clock::now() + 150s;
  std::string log;
  auto read_log = [&](std::chrono::milliseconds wait) {
    while (auto line = shell.next_line(wait)) {
      log += *line + "\n";
      wait = 0ms;
    }
  };
  // Signed in: the workspace asks the cloud for the projects through the shell.
  while (log.find("command http.fetch") == std::string::npos && Clock::now() < guard) {
    read_log(1000ms);
    if (::kill(shell.pid(), 0) != 0) break;
  }
  ASSERT_NE(log.find("command get_credentials"), std::string::npos) << log;
  ASSERT_NE(log.find("command http.fetch"), std::string::npos) << log;

  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr);
  Window window = find_window(display, "Tessaray");
  ASSERT_NE(window, 0u);
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);

  auto closed = settled(display, window, 40s);
  ASSERT_TRUE(closed) << "the signed-in window never settled\n" << log;

  // Waits until the window looks (un)like the closed palette's picture.
  auto wait_for = [&](std::function<bool(double)> shows, std::chrono::seconds limit) {
    for (auto until = Clock::now() + limit; Clock::now() < until; std::this_thread::sleep_for(200ms)) {
      read_log(0ms);
      if (shows(difference(grab(display, window), *closed))) return true;
    }
    return false;
  };
  ctrl_k(display);
  EXPECT_TRUE(wait_for([](double d) { return d > 0.3; }, 15s)) << "Ctrl+K did not open the palette\n" << log;
  ASSERT_TRUE(settled(display, window, 15s));
  ctrl_k(display);
  EXPECT_TRUE(wait_for([](double d) { return d < 0.01; }, 15s)) << "a second Ctrl+K left the palette open\n"
                                                                << log;

  read_log(500ms);
  // The key went to the page, not to the menu item (which only opens the palette).
  EXPECT_EQ(log.find("menu:view/command_palette"), std::string::npos) << log;
  XCloseDisplay(display);
  shell.stop();
  fs::remove_all(home);
}
