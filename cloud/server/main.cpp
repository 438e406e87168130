// tessaray-cloud: the local stand-in for the cloud service, its object store and identity
// provider.
//
//   tessaray-cloud serve [flags]                  serve until SIGINT/SIGTERM
//   tessaray-cloud user add [--data DIR] [--database URL] --email E --password P --name N
//   tessaray-cloud COMMAND ...                    the commands that modules bring (server/command.hpp)
#include <spdlog/cfg/env.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <thread>

#include "cloud/idp/users.hpp"
#include "cloud/server/app.hpp"
#include "cloud/server/command.hpp"

using namespace tessaray::cloud;

namespace {

std::string usage() {
  // Starts from the built-in commands and adds one line per registered command, so a newly linked
  // one is listed without an edit here.
  std::string text =
      "usage: tessaray-cloud serve [flags]        (tessaray-cloud serve --help lists them)\n"
      "       tessaray-cloud user add [--data DIR] [--database URL] --email EMAIL --password PASSWORD --name "
      "NAME\n";
  for (const auto& c : server::registered_commands()) text += "       " + c.usage + "\n";
  return text;
}

void setup_logging() {
  // The log goes to standard error: standard output carries only the "listening" line.
  auto logger = spdlog::stderr_color_mt("tessaray-cloud");
  spdlog::set_default_logger(logger);
  spdlog::set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %^%l%$ %v", spdlog::pattern_time_type::utc);
  spdlog::cfg::load_env_levels();  // SPDLOG_LEVEL=debug, warn, ...
}

int serve(const std::vector<std::string>& args) {
  // Help is looked for among all arguments before any flag is applied, so it answers even beside a
  // flag that would be refused.
  for (const auto& a : args)
    if (a == "--help" || a == "-h") {
      std::cout << server::serve_usage();
      return 0;
    }
  auto config = server::default_config();
  if (auto ok = server::apply_serve_flags(config, args); !ok) {
    std::cerr << "tessaray-cloud: " << ok.error() << "\n" << server::serve_usage();
    return 2;
  }

  // SIGINT and SIGTERM are taken by a waiting thread, which stops the server cleanly.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  // Blocked before App is built, because a new thread inherits the signal mask of the thread that
  // creates it. A thread started earlier would have both signals unblocked, and a SIGTERM
  // delivered to it would end the process without app->stop(). A signal that arrives during the
  // start stays pending until sigwait() below takes it.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);

  std::unique_ptr<server::App> app;
  try {
    app = std::make_unique<server::App>(config);
  } catch (const std::exception& e) {
    spdlog::critical("start failed: {}", e.what());
    return 1;
  }
  std::thread signals([&] {
    int sig = 0;
    sigwait(&set, &sig);
    spdlog::info("stopping on signal {}", sig);
    app->stop();
  });
  signals.detach();

  spdlog::info("data directory {}", config.data_dir.string());
  spdlog::info("database {}", app->db().description());
  spdlog::info("public address {}", app->base_url());
  std::printf("tessaray-cloud listening on http://%s:%d\n", app->config().listen_host.c_str(), app->port());
  // Standard output is fully buffered when it is a file or a pipe, so without the flush a process
  // waiting for this line, such as the PostgreSQL test, would not see it while the server runs.
  std::fflush(stdout);
  const bool ok = app->run();
  app.reset();
  return ok ? 0 : 1;
}

int user_add(const std::vector<std::string>& args) {
  std::map<std::string, std::string> flags;
  // Collects both spellings, --name=Ada and --name Ada, into one map. Names are checked only
  // afterwards; a flag given twice keeps its last value.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    if (!name.starts_with("--")) {
      std::cerr << "tessaray-cloud: unexpected argument \"" << name << "\"\n" << usage();
      return 2;
    }
    if (auto eq = name.find('='); eq != std::string::npos) {
      // Cut at the first equals sign, so the value may contain more of them. For --name=Ada, eq is
      // 6: substr(2, 4) gives name and substr(7) gives Ada.
      flags[name.substr(2, eq - 2)] = name.substr(eq + 1);
    } else if (i + 1 < args.size()) {
      // The next argument is the value whatever it looks like, even with leading dashes; ++i keeps
      // the loop from reading it again as a flag.
      flags[name.substr(2)] = args[++i];
    } else {
      std::cerr << "tessaray-cloud: " << name << " needs a value\n";
      return 2;
    }
  }
  for (const auto& [k, v] : flags)
    if (k != "data" && k != "database" && k != "email" && k != "password" && k != "name") {
      std::cerr << "tessaray-cloud: unknown option --" << k << "\n" << usage();
      return 2;
    }
  // Only presence is checked: --email= passes here, and its empty value goes on to users.add().
  // All of these checks come before the database is opened.
  for (const char* required : {"email", "password", "name"})
    if (!flags.contains(required)) {
      std::cerr << "tessaray-cloud: --" << required << " is required\n" << usage();
      return 2;
    }
  try {
    server::DataDir dir(flags.contains("data") ? std::filesystem::path(flags["data"])
                                               : server::default_data_dir());
    auto db = server::open_database(dir, flags.contains("database") ? flags["database"] : std::string());
    idp::Users users(*db);
    auto user = users.add(flags["email"], flags["password"], flags["name"]);
    if (!user) {
      std::cerr << "tessaray-cloud: " << user.error() << "\n";
      return 1;
    }
    std::cout << "created user " << user->user_id << " <" << user->email << ">\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "tessaray-cloud: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  ::umask(077);  // the database, secrets and objects are the owner's alone
  setup_logging();
  // The built-in commands are tested first, so a registered command named serve would not be
  // reached, and one named user would not get the add form.
  if (!args.empty() && args[0] == "serve") return serve({args.begin() + 1, args.end()});
  if (args.size() >= 2 && args[0] == "user" && args[1] == "add")
    return user_add({args.begin() + 2, args.end()});
  for (const auto& c : server::registered_commands())
    if (!args.empty() && args[0] == c.name) return c.run({args.begin() + 1, args.end()});
  // Help that was asked for goes to standard output with status 0; a missing or unknown command
  // gets the same text on standard error with status 2.
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::cout << usage();
    return 0;
  }
  std::cerr << usage();
  return 2;
}
