// Starts the tessaray executable with extra environment and reads its standard error line by
// line. Used by the window smoke test and the start-up benchmark.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace tessaray::testing {

class ChildProcess {
 public:
  // `env` entries replace or add variables; an empty value removes one.
  ChildProcess(const std::string& exe, const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      auto eq = entry.find('=');
      // Splits at the first "=", so "A=b=c" keeps the value "b=c".
      if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) {
      if (v.empty())
        all.erase(k);
      else
        all[k] = v;
    }
    std::vector<std::string> entries;
    for (const auto& [k, v] : all) entries.push_back(k + "=" + v);
    std::vector<char*> envp;
    // The pointers refer to the strings' own buffers, so entries must be complete before this loop
    // and outlive the spawn.
    for (auto& e : entries) envp.push_back(e.data());
    envp.push_back(nullptr);

    int fds[2];
    // On failure both members stay -1: started() is false and the destructor has nothing to close.
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string path = exe;
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or reading would never reach end of stream after the
    // child exits.
    close(fds[1]);
    stderr_ = fds[0];
  }
  ~ChildProcess() {
    stop();
    if (stderr_ >= 0) close(stderr_);
  }
  // A copy would signal the same process and close the same descriptor twice.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

  // The next line of standard error; nullopt when the stream ended or `limit` passed.
  std::optional<std::string> next_line(std::chrono::milliseconds limit) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
      // Buffered lines are served before the deadline is checked, so one read that brought several
      // lines satisfies several calls, even with a limit of zero.
      if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return line;
      }
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd p{stderr_, POLLIN, 0};
      // A timeout or an interrupted wait goes round again, and the deadline check above ends the
      // loop.
      if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buf[4096];
      ssize_t n = read(stderr_, buf, sizeof buf);
      // Text after the last newline is not returned as a line when the stream ends.
      if (n <= 0) return std::nullopt;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }

  // Resident memory in kB, from /proc.
  long resident_kb() const {
    // Gives -1 when the process entry is gone or has no VmRSS line.
    FILE* f = std::fopen(("/proc/" + std::to_string(pid_) + "/status").c_str(), "r");
    if (!f) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
      if (std::strncmp(line, "VmRSS:", 6) == 0) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
  }

  // Asks with SIGTERM and polls 50 times at 100 ms, about 5 seconds, before SIGKILL. Resetting
  // pid_ makes a second call, such as the destructor's, do nothing.
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      usleep(100'000);
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stderr_ = -1;
  std::string buffer_;
};

}  // namespace tessaray::testing
