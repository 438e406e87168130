// The program's commands, called by the page through the command channel.
#pragma once

#include <string>

#include "lib/credentials.hpp"
#include "platform/bridge.hpp"

namespace tessaray::lib {

// "linux/x86_64": the running system and processor architecture.
std::string client_platform();

// Where the token commands run: the refresh on the shared workers, the sign-in (which waits up
// to 300 s for the browser) on a pool of its own.
struct TokenPools {
  platform::Executor& refresh;
  platform::Executor& signin;
};

// The sign-in and the token refresh talk to the identity provider at `idp_base_url`.
void register_commands(platform::Bridge& bridge, TokenPools pools, CredentialStore& store,
                       const std::string& idp_base_url);

}  // namespace tessaray::lib
