// Registers `tessaray-cloud sweep` with the executable. SIGINT and SIGTERM stop the sweep (the
// finished variants are written); a second one ends the process as usual.
#include "cloud/server/command.hpp"

#include <signal.h>

#include <atomic>
#include <iostream>

#include "cloud/sweep/sweep_command.hpp"

namespace tessaray::cloud::sweep {
namespace {

std::atomic<bool> stop_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void on_stop_signal(int) { stop_requested.store(true); }

int run(const std::vector<std::string>& args) {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  struct sigaction old_int {
  }, old_term{};
  sigaction(SIGINT, &action, &old_int);
  sigaction(SIGTERM, &action, &old_term);
  const int status = run_sweep_command(args, std::cout, std::cerr, stop_requested);
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  return status;
}

const server::RegisterCommand registered("sweep", sweep_usage, run);

}  // namespace
}  // namespace tessaray::cloud::sweep
