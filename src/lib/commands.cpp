/*
 * Registers the commands for client information, stored credentials, sign-in and token refresh on
 * the bridge. Those that only touch the store answer at once on the UI thread. The two token flows
 * capture the store's generation there, then run on a pool and reply from it, so a sign-out in
 * between makes their save fail. In a build without OAuth the same two names are registered but
 * answer with an error.
 */
#include "lib/commands.hpp"

#include "platform/args.hpp"
#include "platform/services/services.hpp"
#include "tessaray/settings.hpp"

#ifdef TESSARAY_HAVE_OAUTH
#include "oauth/oauth.hpp"
#endif

namespace tessaray::lib {

using platform::Args;
using platform::fail;
using platform::Json;
using platform::Result;
using platform::RunOn;

namespace {

// An absent value becomes JSON null, so the key is still present in the answer.
Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

// Success carries no data and is answered with null.
Result done_or_error(const std::expected<void, std::string>& done) {
  if (!done) return fail(done.error());
  return Json(nullptr);
}

#ifdef TESSARAY_HAVE_OAUTH
// What the sign-in code needs from the shell. Tokens are saved only if no sign-out happened
// since the command started.
oauth::Deps oauth_deps(CredentialStore& store, const SignInTarget& signin) {
  // Read once, now, and copied into save_tokens below. If it is 4 here and a sign-out raises it to
  // 5 while the browser is open, the save with 4 is refused and the user stays signed out.
  std::uint64_t generation = store.generation();
  oauth::Deps deps;
  deps.provider_base_url = signin.idp_base_url;
  deps.client_id = std::string(settings::oauth_client_id);
  deps.open_browser = [browser = signin.browser](const std::string& url) {
    return platform::open_in_browser(url, browser);
  };
  // Keeps a reference, so the store must outlive the flow. A failed read is an error, while a
  // store without a refresh token gives an empty optional.
  deps.read_refresh_token = [&store]() -> std::expected<std::optional<std::string>, std::string> {
    auto stored = store.read();
    if (!stored) return std::unexpected(stored.error());
    return stored->refresh_token;
  };
  deps.save_tokens = [&store, generation](const std::string& access, const std::string& refresh,
                                          const std::string& expires_at) {
    return store.save_tokens_if_current(generation, access, refresh, expires_at);
  };
  return deps;
}

// Either the flow's error text or all three token fields, under the same names as get_credentials
// uses.
Result triple(const std::expected<oauth::TokenTriple, std::string>& tokens) {
  if (!tokens) return fail(tokens.error());
  return Json{{"access_token", tokens->access_token},
              {"refresh_token", tokens->refresh_token},
              {"access_token_expires_at", tokens->access_token_expires_at}};
}
#endif

// Sign-in and refresh block; they take the generation on the UI thread when the command arrives,
// then run on the pool they are given.
template <class Flow>
void add_token_flow(platform::Bridge& bridge, platform::Executor& workers, CredentialStore& store,
                    const SignInTarget& signin, std::string name, Flow flow) {
#ifdef TESSARAY_HAVE_OAUTH
  // `signin` is copied into the handler, so the caller's object may go away after registration;
  // the pool and the store are held by reference and must stay.
  bridge.add_async(std::move(name), [&workers, &store, signin, flow](const Json&, platform::Reply reply) {
    auto deps = oauth_deps(store, signin);
    // `deps` is built before the post, outside the pool task. Built inside it, the generation
    // would be read only when a worker is free, and a sign-out during the wait would go unnoticed.
    workers.post([deps = std::move(deps), reply, flow] { reply(triple(flow(deps))); });
  });
#else
  (void)workers, (void)store, (void)signin, (void)flow;
  bridge.add(std::move(name), RunOn::ui,
             [](const Json&) -> Result { return fail("sign-in is not available in this build"); });
#endif
}

}  // namespace

// System and processor are fixed when the program is compiled, so this names the build's target,
// with "unknown" for either part that is not listed.
std::string client_platform() {
#if defined(__linux__)
  std::string os = "linux";
#elif defined(_WIN32)
  std::string os = "windows";
#elif defined(__APPLE__)
  std::string os = "macos";
#else
  std::string os = "unknown";
#endif
#if defined(__x86_64__) || defined(_M_X64)
  std::string arch = "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  std::string arch = "aarch64";
#else
  std::string arch = "unknown";
#endif
  return os + "/" + arch;
}

// The handlers keep references to the store and to both pools, which must live as long as commands
// can arrive.
void register_commands(platform::Bridge& bridge, TokenPools pools, CredentialStore& store,
                       const SignInTarget& signin) {
  bridge.add("get_client_info", RunOn::ui, [](const Json&) -> Result {
    return Json{{"version", std::string(settings::version)}, {"platform", client_platform()}};
  });
  bridge.add("get_credentials", RunOn::ui, [&store](const Json&) -> Result {
    auto stored = store.read();
    if (!stored) return fail(stored.error());
    return Json{{"access_token", optional_json(stored->access_token)},
                {"refresh_token", optional_json(stored->refresh_token)},
                {"access_token_expires_at", optional_json(stored->access_token_expires_at)}};
  });
  bridge.add("save_oauth_tokens", RunOn::ui, [&store](const Json& json) -> Result {
    Args args("save_oauth_tokens", json);
    // The arguments come in camel case, whereas get_credentials answers in snake case.
    auto access = args.text("accessToken");
    auto refresh = args.text("refreshToken");
    auto expires = args.text("accessTokenExpiresAt");
    // The three values may be dereferenced only after this check has found no error in them.
    if (auto e = platform::first_error(access, refresh, expires)) return fail(*e);
    return done_or_error(store.save_tokens(*access, *refresh, *expires));
  });
  // Besides deleting the file, remove() raises the generation, which bars flows already under way
  // from saving.
  bridge.add("clear_credentials", RunOn::ui,
             [&store](const Json&) -> Result { return done_or_error(store.remove()); });

#ifdef TESSARAY_HAVE_OAUTH
  add_token_flow(bridge, pools.signin, store, signin, "start_signin_flow",
                 [](const oauth::Deps& d) { return oauth::start_signin_flow(d); });
  add_token_flow(bridge, pools.refresh, store, signin, "refresh_access_token",
                 [](const oauth::Deps& d) { return oauth::refresh_access_token(d); });
#else
  // The 0 only fills the place of the flow, which this build ignores.
  add_token_flow(bridge, pools.signin, store, signin, "start_signin_flow", 0);
  add_token_flow(bridge, pools.refresh, store, signin, "refresh_access_token", 0);
#endif
}

}  // namespace tessaray::lib
