/*
 * Gives tests an S3 bucket of their own on a Swift store. store_state finds the store named by the
 * environment or starts one through the script, and remembers the outcome for the whole process.
 * fresh_swift_bucket then reads the endpoint from the state folder and creates a randomly named
 * bucket. A skipped store comes back as an error text, while a broken one throws.
 */
#include "cloud/blob/testing/test_swift.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "cloud/common/test_env.hpp"
#include "cloud/crypto/hashing.hpp"

namespace tessaray::cloud::blob::testing {
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text. Trailing line ends are dropped because the
// text is used as an endpoint or within a message.
std::string read_file(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  auto text = s.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Within single quotes the shell takes everything literally except the quote itself, so that one
// closes the quoting, adds an escaped quote and reopens: a'b becomes 'a'\''b'.
std::string shell_quoted(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// command goes to the shell unquoted, so it must be a plain word such as start. Zero means
// success.
int run_script(const std::string& command, const fs::path& state) {
  const std::string line =
      shell_quoted(TESSARAY_TEST_SWIFT_SCRIPT) + " " + command + " " + shell_quoted(state);
  return std::system(line.c_str());
}

// A store this process started itself; stopped when the process ends.
struct OwnStore {
  // The process id keeps test programs running side by side out of each other's folder.
  fs::path state = fs::temp_directory_path() / ("tx-swift-state-" + std::to_string(::getpid()));
  ~OwnStore() {
    run_script("stop", state);
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    fs::remove_all(state, ec);
  }
};

// The store's state folder, or why there is none.
std::expected<fs::path, std::string> store_state() {
  static std::mutex m;
  static std::optional<std::expected<fs::path, std::string>> known;
  static std::unique_ptr<OwnStore> own;
  std::lock_guard lock(m);
  if (known) return *known;
  fs::path state;
  if (const auto s = common::test_env("TESSARAY_TEST_SWIFT")) {
    state = *s;
  } else {
    // Stored before the start, so the destructor also runs stop after a start that failed.
    own = std::make_unique<OwnStore>();
    state = own->state;
    if (run_script("start", state) != 0) throw std::runtime_error("the Swift test store did not start");
  }
  if (fs::exists(state / "endpoint"))
    known = state;
  else if (fs::exists(state / "skipped"))
    known = std::unexpected("S3 tests skipped: " + read_file(state / "skipped"));
  else
    throw std::runtime_error("no Swift test store in " + state.string() + " (did its start fail?)");
  return *known;
}

}  // namespace

std::expected<SwiftBucket, std::string> fresh_swift_bucket() {
  const auto state = store_state();
  if (!state) return std::unexpected(state.error());
  const auto credentials = (*state / "credentials").string();
  auto settings = s3_settings("s3://tx-" + crypto::uuid_v4(), read_file(*state / "endpoint"), "us-east-1",
                              credentials, {});
  if (!settings) throw std::runtime_error(settings.error());
  S3ObjectStore store(*settings);
  if (!store.create_bucket()) throw std::runtime_error("the Swift test store refused a new bucket");
  return SwiftBucket{std::move(*settings), credentials};
}

// An unset variable gives an empty optional, which compares unequal to the text.
bool cloud_tests_use_s3() { return common::test_env("TESSARAY_TEST_CLOUD_OBJECTS") == "s3"; }

}  // namespace tessaray::cloud::blob::testing
