// tessaray-oauth-probe PROVIDER_BASE_URL CLIENT_ID CREDENTIALS_FILE STEP...
//
// Runs the shell's sign-in ("signin") and refresh ("refresh") steps in the order given, with the
// system browser taken from $BROWSER and a throw-away credentials file. Prints one JSON line per
// step: {"step", "ok", and "tokens" or "error"}. Exits 1 when a step fails.
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>

#include "browser.hpp"
#include "file_store.hpp"
#include "oauth/oauth.hpp"

int main(int argc, char** argv) {
  using namespace tessaray::oauth;
  if (argc < 5) {
    std::cerr << "usage: " << argv[0] << " PROVIDER_BASE_URL CLIENT_ID CREDENTIALS_FILE signin|refresh...\n";
    return 2;
  }
  const std::filesystem::path file = argv[3];
  Deps deps;
  deps.provider_base_url = argv[1];
  deps.client_id = argv[2];
  // The environment is read here, once.
  const char* browser = std::getenv("BROWSER");
  deps.open_browser = [browser = std::string(browser ? browser : "")](const std::string& url) {
    return probe::open_with_browser(browser, url);
  };
  deps.read_refresh_token = [&file] { return probe::read_refresh_token(file); };
  deps.save_tokens = [&file](const std::string& access, const std::string& refresh,
                             const std::string& expires_at) {
    return probe::save_tokens(file, access, refresh, expires_at);
  };

  for (int i = 4; i < argc; ++i) {
    const std::string step = argv[i];
    std::expected<TokenTriple, std::string> result;
    if (step == "signin") {
      result = start_signin_flow(deps);
    } else if (step == "refresh") {
      result = refresh_access_token(deps);
    } else {
      std::cerr << "unknown step " << step << "\n";
      return 2;
    }
    nlohmann::json line = {{"step", step}, {"ok", result.has_value()}};
    if (result) {
      line["tokens"] = {{"access_token", result->access_token},
                        {"refresh_token", result->refresh_token},
                        {"access_token_expires_at", result->access_token_expires_at}};
    } else {
      line["error"] = result.error();
    }
    std::cout << line.dump() << std::endl;
    if (!result) return 1;
  }
  return 0;
}
