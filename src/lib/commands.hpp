// The program's commands, called by the page through the command channel.
#pragma once

#include <string>

#include "lib/credentials.hpp"
#include "platform/bridge.hpp"

namespace tessaray::lib {

// "linux/x86_64": the running system and processor architecture.
std::string client_platform();

void register_commands(platform::Bridge& bridge, platform::Executor& workers, CredentialStore& store);

}  // namespace tessaray::lib
