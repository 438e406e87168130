// The program's token commands on the bridge: where they run and what they answer.
#include "lib/commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;
using namespace tessaray;
using platform::Json;
using platform::Result;

namespace {

// Runs posted work at once, on the calling thread, and counts it.
struct Counting final : platform::Executor {
  int posted = 0;
  void post(std::function<void()> task) override {
    ++posted;
    task();
  }
};

}  // namespace

TEST(Commands, SignInRunsOnItsOwnPoolAndNamesTheBrowserThatCouldNotStart) {
#ifndef TESSARAY_HAVE_OAUTH
  GTEST_SKIP() << "sign-in is not part of this build";
#endif
  const fs::path config = fs::temp_directory_path() / ("tx-commands-" + std::to_string(::getpid()));
  lib::CredentialStore store([config] { return std::optional<fs::path>(config); });
  Counting ui, refresh, signin;
  platform::Bridge bridge(ui, refresh);
  // The shell's real opener, told to start a program that does not exist.
  lib::register_commands(bridge, {refresh, signin}, store,
                         {"http://127.0.0.1:9", "/nonexistent/tessaray-browser"});

  Result answer = platform::fail("no answer");
  bridge.invoke(platform::Call{"start_signin_flow", Json::object(), "main"},
                [&](Result r) { answer = std::move(r); });

  EXPECT_EQ(signin.posted, 1);
  EXPECT_EQ(refresh.posted, 0);
  ASSERT_FALSE(answer);
  EXPECT_TRUE(answer.error().starts_with("open browser: start /nonexistent/tessaray-browser: "))
      << answer.error();
  EXPECT_EQ(answer.error().find("open browser: ", 1), std::string::npos) << answer.error();
  EXPECT_FALSE(fs::exists(config));
}
