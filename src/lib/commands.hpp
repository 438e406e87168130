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

// Where the sign-in goes: the identity provider's base address, and the browsers it opens there
// (the $BROWSER list; empty: xdg-open).
struct SignInTarget {
  std::string idp_base_url;
  std::string browser;
};

// The sign-in and the token refresh talk to the identity provider of `signin`.
void register_commands(platform::Bridge& bridge, TokenPools pools, CredentialStore& store,
                       const SignInTarget& signin);

}  // namespace tessaray::lib
