/*
 * Starts the browser as a child process, found through PATH, and leaves a detached thread to
 * collect its exit status.
 */
#include "browser.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <thread>

extern char** environ;

namespace tessaray::oauth::probe {

std::expected<void, std::string> open_with_browser(const std::string& browser, const std::string& url) {
  if (browser.empty()) return std::unexpected("BROWSER is not set");
  // argv needs writable characters, hence the copies. No shell reads them, so an & in the address
  // needs no quoting.
  std::string program = browser;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ); error != 0) {
    return std::unexpected(program + ": " + std::strerror(error));
  }
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reap it whenever it ends
  return {};
}

}  // namespace tessaray::oauth::probe
