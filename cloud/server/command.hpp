#pragma once
#include <functional>
#include <string>
#include <vector>

namespace tessaray::cloud::server {

// A command of the tessaray-cloud executable besides `serve` and `user add` (for example
// `layout`), brought by a module library the same way as a module: a RegisterCommand object in
// one of its sources. `run` gets the arguments after the command's name and answers the exit
// status.
struct CommandEntry {
  std::string name;
  std::string usage;  // one line: "tessaray-cloud NAME ..."
  std::function<int(const std::vector<std::string>& args)> run;
};

// Every linked command, sorted by name.
std::vector<CommandEntry> registered_commands();

struct RegisterCommand {
  RegisterCommand(std::string name, std::string usage,
                  std::function<int(const std::vector<std::string>&)> run);
};

}  // namespace tessaray::cloud::server
