// A child the process already has at start (one a previous program in the same process started)
// is reaped once it ends, instead of staying a zombie.
#include "platform/inherited_children.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace tessaray::platform {
namespace {

bool has_child(pid_t pid) {
  auto children = current_children();
  return std::ranges::find(children, pid) != children.end();
}

/** The state letter of /proc/PID/stat ("Z" for a zombie), or "" once the process is gone. */
std::string state_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return "";
  auto end = line.rfind(')');
  return end == std::string::npos ? "" : line.substr(end + 2, 1);
}

/** Runs the default main context until `done` holds or 5 s have passed. */
template <class F>
bool spin_until(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(10'000);
  }
  return true;
}

TEST(InheritedChildren, AChildThatEndsEarlierOrLaterIsReaped) {
  // One child has already ended (a zombie) when the watch starts, one ends afterwards.
  pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  pid_t running = fork();
  ASSERT_GE(running, 0);
  if (running == 0) {
    pause();
    _exit(0);
  }
  ASSERT_TRUE(spin_until([&] { return state_of(ended) == "Z"; })) << "the first child did not end";
  ASSERT_TRUE(has_child(ended));
  ASSERT_TRUE(has_child(running));

  EXPECT_EQ(reap_inherited_children(), 2u);
  EXPECT_TRUE(spin_until([&] { return !has_child(ended); })) << "state " << state_of(ended);
  kill(running, SIGTERM);
  EXPECT_TRUE(spin_until([&] { return !has_child(running); })) << "state " << state_of(running);
  EXPECT_EQ(state_of(ended), "");
  EXPECT_EQ(state_of(running), "");
}

}  // namespace
}  // namespace tessaray::platform
